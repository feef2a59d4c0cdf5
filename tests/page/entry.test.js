'use strict';
// The functions the program calls on the page: after load the page has added exactly
// these to window, and each reaches the part that owns it, whether the program offers
// every operation, only an older program's, or no bridge at all.

const assert = require('node:assert/strict');
const { describe, test, before } = require('node:test');
const { ACCOUNT_OPERATIONS, TOOL_OPERATIONS, browserSession, item, report, shownFiles } = require('./harness');

const session = browserSession();
const TIMEOUT = { timeout: 60000 };
const ENTRY_POINTS = ['addItem', 'chooseParts', 'confirmClose', 'qrLoginState', 'setAccount', 'setNotice', 'setProgress', 'setTools',
  'showStorageProblem', 'toolInstallEnd', 'toolInstallProgress', 'toolUpdate', 'toolUpdateEnd'];
const TOOLS = {
  ytdlp: { path: '/usr/bin/yt-dlp', version: '2026.08.19', released: '2026-08-19', ageDays: 30, error: '' },
  ffmpeg: { path: '/usr/bin/ffmpeg', version: '5.1.9', error: '' }
};

// What the page's own scripts added to window, leaving out the stand-in bridge's names.
function addedToWindow(page) {
  return page.evaluate(() => Object.getOwnPropertyNames(window)
    .filter((name) => !window.__before.has(name) && !['__before', '__bridge', 'api'].includes(name))
    .map((name) => name + ':' + typeof window[name])
    .sort());
}

function summary(page) {
  return page.locator('#tools-banner .tool-run-summary').textContent();
}

describe('native entry points', () => {
  before(() => session.browser.context.addInitScript(() => {
    window.__before = new Set(Object.getOwnPropertyNames(window));
  }));

  const bridges = [
    { name: 'every operation', options: { extra: [...TOOL_OPERATIONS, ...ACCOUNT_OPERATIONS] } },
    { name: 'an older program without the tool operations', options: {} },
    { name: 'no bridge at all', options: { noApi: true } }
  ];
  for (const b of bridges) {
    test('each is defined and reaches its part: ' + b.name, TIMEOUT, async () => {
      const { page } = await session.open(b.options);
      assert.deepEqual(await addedToWindow(page), ENTRY_POINTS.map((name) => name + ':function'));

      await report(page, [40, '⬇️ 正在下载', 'x', '', '']);
      assert.equal(await page.textContent('#pct'), '40%');
      await report(page, [5, '📺 已找到: 视频甲', '时长 61s · 清晰度 640x360', '', '', 7]);
      assert.equal(await page.textContent('#jobs .job-name'), '视频甲');
      assert.equal(await page.textContent('#jobs .job-meta'), '1:01 · 640x360');
      await page.evaluate((i) => window.addItem(i, 7), item('a.mp4'));
      assert.equal(await page.locator('#jobs .job').count(), 0, 'the finished job\'s row ends');
      assert.deepEqual(await shownFiles(page), ['a.mp4']);

      await page.evaluate(() => window.setNotice('resolution', '852x480'));
      assert.equal(await page.textContent('.job-resolution'), '清晰度 852x480');
      await page.evaluate(() => window.showStorageProblem('/只读'));
      assert.match(await page.textContent('#storage-msg'), /文件夹“\/只读”不可写入/);

      await page.evaluate((r) => window.setTools(r), TOOLS);
      assert.equal(await page.textContent('#tools-line'), 'yt-dlp 2026.08.19 · ffmpeg 5.1.9');
      await page.evaluate(() => window.toolInstallProgress({ phase: '正在下载 yt-dlp…', received: 10, total: 100 }));
      assert.equal(await summary(page), '正在下载 yt-dlp…');
      await page.evaluate(() => window.toolInstallEnd({ status: 'installed', version: '2026.09.01' }));
      await page.evaluate(() => window.toolUpdateEnd(0, ''));
      assert.equal(await summary(page), 'yt-dlp 2026.09.01 可以使用', 'the toolUpdateEnd after it only closes the run');
      await page.evaluate(() => window.toolUpdate('Updated yt-dlp to 2026.09.02'));
      await page.evaluate(() => window.toolUpdateEnd(0, ''));
      assert.equal(await summary(page), 'yt-dlp 已更新到最新版本');

      await page.evaluate(() => window.chooseParts({ audio: false, folder: '/x',
        parts: [{ number: 1, title: '第一集', duration: '60', link: 'https://example.invalid/p1' }] }, 8));
      assert.equal(await page.locator('#parts').isVisible(), true);
      await page.click('#parts-cancel');
      assert.equal(await page.evaluate(() => window.confirmClose(2)), true);
      assert.equal(await page.textContent('#close-title'), '还有 2 个下载正在进行');
    });
  }
});
