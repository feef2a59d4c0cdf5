'use strict';
// Starting from what the native side read in the link field (readLinks): one download per
// accepted link with its normalised form, the refused kept in the field with their message.

const assert = require('node:assert/strict');
const { describe, test } = require('node:test');
const { LINK_OPERATIONS, browserSession, calls, release } = require('./harness');

const session = browserSession();
const TIMEOUT = { timeout: 30000 };
const DEFAULT_FOLDER = '/home/user/Desktop/Velmo下载';
const VIDEO = 'https://www.bilibili.com/video/BV1tHr4e3P7a';

function accepted(text, link, kind = 'video', name = '视频') {
  return { text, link, kind, name, chosen: '' };
}

async function openWith(readLinks, answers = {}) {
  return session.open({ extra: LINK_OPERATIONS, answers: { readLinks, ...answers } });
}

async function linkMessage(page) {
  const msg = page.locator('#link-msg');
  return { visible: await msg.isVisible(), text: await msg.textContent(), kind: await msg.getAttribute('data-kind') };
}

async function startAndSettle(page, text) {
  await page.fill('#link', text);
  await page.press('#link', 'Enter');
  await page.waitForFunction(() => !document.getElementById('link-msg').hidden);
}

describe('starting what readLinks read', () => {
  test('share text starts one download of the clean link; the button is busy while it is read', TIMEOUT, async () => {
    const { page } = await openWith({ hold: true });
    const share = '【回环测试】 https://b23.tv/velmo3p 快来看';
    await page.fill('#link', share);
    await page.press('#link', 'Enter');
    await page.waitForFunction(() => window.__bridge.calls.some((call) => call.name === 'readLinks'));
    assert.equal(await page.getAttribute('#start', 'aria-busy'), 'true');
    await page.press('#link', 'Enter');
    assert.deepEqual(await calls(page, 'readLinks'), [[share]], 'a second start while reading is ignored');
    assert.deepEqual(await calls(page, 'download'), []);

    assert.equal(await release(page, 'readLinks', { value: [accepted('https://b23.tv/velmo3p', VIDEO)] }), 1);
    await page.waitForFunction(() => document.getElementById('link').value === '');
    assert.deepEqual(await calls(page, 'download'), [[VIDEO, false, DEFAULT_FOLDER]]);
    assert.deepEqual(await linkMessage(page), { visible: true, text: '已开始下载，进度见下方。', kind: 'ok' });
    assert.equal(await page.getAttribute('#start', 'aria-busy'), null);
  });

  test('several links start one download each; the refused stay in the field with the last message', TIMEOUT, async () => {
    const collection = 'https://space.bilibili.com/4000001/lists/5001?type=season';
    const { page } = await openWith({ value: [
      accepted('BV1tHr4e3P7a', VIDEO),
      { text: 'https://b23.tv/velmoEx', refused: '短链接指向站外地址，已拒绝：example.com' },
      accepted('https://bili2233.cn/velmoC1', collection, 'collection', '合集'),
      { text: 'https://live.bilibili.com/7734', refused: '暂不支持下载直播' },
      accepted('av170001', 'https://www.bilibili.com/video/av170001')
    ] });
    await page.getByRole('radio', { name: '仅音频' }).check();
    await startAndSettle(page, 'BV1tHr4e3P7a https://b23.tv/velmoEx https://bili2233.cn/velmoC1 https://live.bilibili.com/7734 av170001');
    assert.deepEqual(await calls(page, 'download'), [
      [VIDEO, true, DEFAULT_FOLDER], [collection, true, DEFAULT_FOLDER], ['https://www.bilibili.com/video/av170001', true, DEFAULT_FOLDER]]);
    assert.equal(await page.inputValue('#link'), 'https://b23.tv/velmoEx https://live.bilibili.com/7734');
    assert.deepEqual(await linkMessage(page), { visible: true, text: '3 个已开始；未能开始：暂不支持下载直播', kind: 'error' });
    assert.equal(await page.getAttribute('#link', 'aria-invalid'), 'true');
  });

  test('a link whose download does not start stays with the one that was refused when read', TIMEOUT, async () => {
    const { page } = await openWith({ value: [
      accepted('BV1tHr4e3P7a', VIDEO), { text: 'BV1', refused: '无法识别的视频标识: BV1' }] },
    { download: { value: { ok: false, msg: '文件夹无法写入' } } });
    await startAndSettle(page, 'BV1tHr4e3P7a BV1');
    assert.deepEqual(await calls(page, 'download'), [[VIDEO, false, DEFAULT_FOLDER]]);
    assert.equal(await page.inputValue('#link'), 'BV1tHr4e3P7a BV1');
    assert.deepEqual(await linkMessage(page), { visible: true, text: '0 个已开始；未能开始：无法识别的视频标识: BV1', kind: 'error' });
  });

  const refusals = [
    { name: 'one refused short link keeps the whole share text',
      readLinks: { value: [{ text: 'https://b23.tv/velmoEx', refused: '短链接指向站外地址，已拒绝：example.com' }] },
      shown: '短链接指向站外地址，已拒绝：example.com' },
    { name: 'a failed read', readLinks: { error: '未知错误' }, shown: '未知错误' },
    { name: 'a refusal without its message', readLinks: { value: [{ text: 'https://b23.tv/velmoEx' }] }, shown: '无法开始下载' }
  ];
  for (const r of refusals) {
    test('nothing starts: ' + r.name, TIMEOUT, async () => {
      const { page } = await openWith(r.readLinks);
      await startAndSettle(page, '看这个 https://b23.tv/velmoEx');
      assert.deepEqual(await calls(page, 'download'), []);
      assert.equal(await page.inputValue('#link'), '看这个 https://b23.tv/velmoEx');
      assert.deepEqual(await linkMessage(page), { visible: true, text: r.shown, kind: 'error' });
      assert.equal(await page.getAttribute('#link', 'aria-invalid'), 'true');
    });
  }

  test('text without a link is started as typed, for the native side to say what is wrong', TIMEOUT, async () => {
    const { page } = await openWith({ value: [] }, { download: { value: { ok: false, msg: '无法识别的链接或编号：随便' } } });
    await startAndSettle(page, ' 随便 ');
    assert.deepEqual(await calls(page, 'download'), [[' 随便 ', false, DEFAULT_FOLDER]]);
    assert.deepEqual(await linkMessage(page), { visible: true, text: '无法识别的链接或编号：随便', kind: 'error' });
  });
});
