'use strict';
// The page over the WebView2 window's bridge: the program's own script for it
// (VELMO_WEBVIEW2_BRIDGE, else build/webview2_bridge.js) posts each call and settles it
// from the answer message, and the page behaves as it does over the GTK window's bridge.

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { describe, test } = require('node:test');
const { browserSession, calls, release } = require('./harness');

const session = browserSession();
const TIMEOUT = { timeout: 30000 };
const SCRIPT = fs.readFileSync(process.env.VELMO_WEBVIEW2_BRIDGE ||
  path.resolve(__dirname, '../../build/webview2_bridge.js'), 'utf8');
// The program's operations, as its script names them: the stand-in answers each.
const OPERATIONS = JSON.parse(SCRIPT.match(/for \(const method of (\[[^\]]*\])/)[1]);

async function pickFolderMessage(page) {
  await page.getByRole('button', { name: '选择…' }).click();
  const msg = page.locator('#folder-msg');
  await msg.waitFor({ state: 'visible' });
  return msg.textContent();
}

describe('the page over the WebView2 bridge', () => {
  test('start-up calls resolve and a download carries the texts as typed', TIMEOUT, async () => {
    const history = [{ file: '旧.mp4', size: '1.0 MB', time: '08:00:00', folder: '/srv', path: '/srv/旧.mp4' }];
    const { page } = await session.open({
      webview2Script: SCRIPT, extra: OPERATIONS,
      answers: { getHistoryPage: { value: { total: 1, matching: 1, items: [{ id: 1, ...history[0] }] } },
        downloadChoosingParts: { value: { ok: true, msg: 'started' } } }
    });
    assert.equal(await page.getByRole('textbox', { name: '保存到' }).inputValue(), '/home/user/Desktop/Velmo下载');
    assert.deepEqual(await page.locator('#items .item-file').allTextContents(), ['旧.mp4']);

    await page.getByRole('textbox', { name: '视频链接或 BV / av 号' }).fill(' BV1xx411c7mD ');
    await page.getByRole('radio', { name: '仅音频' }).check();
    await page.getByRole('button', { name: '开始下载' }).click();
    await page.waitForFunction(() => window.__bridge.calls.some((call) => call.name === 'downloadChoosingParts'));
    assert.deepEqual(await calls(page, 'downloadChoosingParts'),
      [[' BV1xx411c7mD ', true, '/home/user/Desktop/Velmo下载']]);
  });

  // The same refusal and the same held answer, over each bridge: the page cannot tell them apart.
  for (const [name, options] of [['GTK', {}], ['WebView2', { webview2Script: SCRIPT }]]) {
    test('a refused call shows its text and a late answer still lands: ' + name, TIMEOUT, async () => {
      const { page } = await session.open({
        ...options, answers: { pickFolder: { error: '没有可用的对话框' }, getSettings: { hold: true } }
      });
      assert.match(await pickFolderMessage(page), /没有可用的对话框/);
      const settingsRow = page.locator('#settings-row');
      assert.equal(await settingsRow.isVisible(), false, 'shown before its answer');
      const settings = { cookies: { mode: 'none', browser: 'firefox', profile: '', file: '' }, quality: 'up_to_720' };
      assert.equal(await release(page, 'getSettings', { value: settings }), 1);
      await settingsRow.waitFor({ state: 'visible' });
    });
  }

  test('answers that belong to no call, and calls the program does not know, change nothing', TIMEOUT, async () => {
    const { page } = await session.open({ webview2Script: SCRIPT, omit: ['getStorageStatus'] });
    const outcome = await page.evaluate(async () => {
      const failure = await window.api.getStorageStatus().then(() => 'resolved', (error) => error.message);
      return { failure, frozen: Object.isFrozen(window.api) };
    });
    assert.deepEqual(outcome, { failure: '未知的操作: getStorageStatus', frozen: true });
  });
});
