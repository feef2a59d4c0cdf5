'use strict';
// The settings dialog (quality, login, network and yt-dlp), and the notices a download hands to the page.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { SETTINGS_SCHEMA, TOOL_OPERATIONS, browserSession, calls, setAnswer } = require('./harness');

const session = browserSession();

const STORED = { cookies: { mode: 'none', browser: 'firefox', profile: '', file: '', note: '旧' }, quality: 'compat', theme: 'x' };

function saves(page, count) {
  return page.waitForFunction((n) => window.__bridge.calls.filter((c) => c.name === 'saveSettings').length === n, count);
}

async function lastSaved(page) {
  await page.waitForFunction(() => window.__bridge.calls.some((c) => c.name === 'saveSettings'));
  const saved = await calls(page, 'saveSettings');
  return saved[saved.length - 1][0];
}

test('choices are saved at once, unknown keys travel back, and the stored record shows again', async () => {
  const { page } = await session.open({ answers: { getSettings: { value: STORED } } });
  await page.click('#settings-open');
  assert.equal(await page.locator('#settings').evaluate((d) => d.open), true);
  assert.equal(await page.locator('input[name="quality"][value="compat"]').isChecked(), true);

  await page.check('input[name="quality"][value="1080"]');
  assert.deepEqual(await lastSaved(page), { ...STORED, quality: '1080' });
  await page.check('input[name="cookie-mode"][value="browser"]');
  await page.selectOption('#settings-browser', 'chrome');
  await page.fill('#settings-profile', 'Profile 1');
  await page.press('#settings-profile', 'Enter');
  await page.waitForFunction(() => window.__bridge.calls.filter((c) => c.name === 'saveSettings').length === 4);
  const record = await lastSaved(page);
  assert.deepEqual(record, { cookies: { mode: 'browser', browser: 'chrome', profile: 'Profile 1', file: '', note: '旧' }, quality: '1080', theme: 'x' });
  assert.equal(await page.textContent('#settings-msg'), '已保存');
  await page.click('#settings-close');
  assert.match(await page.textContent('#settings-summary'), /1080P 以内 · 从浏览器读取登录/);

  // What was stored is what the next start shows.
  const again = await session.open({ answers: { getSettings: { value: record } } });
  await again.page.click('#settings-open');
  assert.equal(await again.page.locator('input[name="quality"][value="1080"]').isChecked(), true);
  assert.equal(await again.page.locator('input[name="cookie-mode"][value="browser"]').isChecked(), true);
  assert.equal(await again.page.inputValue('#settings-browser'), 'chrome');
  assert.equal(await again.page.inputValue('#settings-profile'), 'Profile 1');
});

test('a refused record is reported and the stored choice shown again', async () => {
  const { page } = await session.open({ answers: { saveSettings: { value: false } } });
  await page.click('#settings-open');
  await page.click('input[name="cookie-mode"][value="browser"]');
  await page.waitForFunction(() => document.getElementById('settings-msg').dataset.kind === 'error');
  assert.match(await page.textContent('#settings-msg'), /未能保存/);
  assert.equal(await page.locator('input[name="cookie-mode"][value="none"]').isChecked(), true);
  await setAnswer(page, 'saveSettings', { error: '写入失败' });
  await page.click('input[name="quality"][value="best"]');
  await page.waitForFunction(() => document.getElementById('settings-msg').textContent.includes('写入失败'));
  assert.equal(await page.locator('input[name="quality"][value="compat"]').isChecked(), true);
});

test('the cookies file comes from the chooser; its path is shown and saved', async () => {
  const path = '/home/用户/cookies 100%.txt';
  const { page } = await session.open({ answers: { pickCookieFile: { value: path } } });
  await page.click('#settings-open');
  await page.check('input[name="cookie-mode"][value="file"]');
  assert.equal(await page.textContent('#settings-msg'), '请选择 cookies.txt 文件');
  assert.deepEqual(await calls(page, 'saveSettings'), []);
  await page.click('#settings-pick-file');
  const record = await lastSaved(page);
  assert.deepEqual(record.cookies, { mode: 'file', browser: 'firefox', profile: '', file: path });
  assert.equal(await page.inputValue('#settings-file'), path);
  assert.equal(await page.locator('#settings-file-fields').isVisible(), true);
  assert.equal(await page.locator('#settings-browser-fields').isVisible(), false);
});

test('the dialog is used by keyboard alone', async () => {
  const { page } = await session.open();
  await page.focus('#settings-open');
  await page.keyboard.press('Enter');
  assert.equal(await page.evaluate(() => document.activeElement.value), 'compat');
  await page.keyboard.press('ArrowDown');
  assert.equal((await lastSaved(page)).quality, 'best');
  await page.keyboard.press('Escape');
  assert.equal(await page.locator('#settings').evaluate((d) => d.open), false);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'settings-open');
});

test('the login notice shows the hint whose link opens the login setting; the resolution is shown', async () => {
  const line = '[BiliBili] Format(s) 1080P 高清 are missing; you have to login or become premium member to download them. <b>x</b>';
  const { page } = await session.open();
  assert.equal(await page.locator('.login-hint').isVisible(), false);
  await page.evaluate(() => window.setNotice('resolution', '852x480'));
  assert.equal(await page.textContent('.job-resolution'), '清晰度 852x480');
  await page.evaluate((l) => window.setNotice('login', l), line);
  assert.equal(await page.locator('.login-hint').isVisible(), true);
  assert.match(await page.textContent('.login-hint'), /^登录后可下载更高清晰度/);
  assert.equal(await page.locator('.login-hint b').count(), 0);
  await page.focus('.login-hint button');
  await page.keyboard.press('Enter');
  assert.equal(await page.locator('#settings').evaluate((d) => d.open), true);
  assert.equal(await page.evaluate(() => document.activeElement.name), 'cookie-mode');
  // A new job's probe clears the hint of the last one.
  await page.keyboard.press('Escape');
  await page.evaluate(() => window.setNotice('resolution', '1920x1080'));
  assert.equal(await page.locator('.login-hint').isVisible(), false);
});

test('a job\'s login notice names its row and outlasts it; another job\'s resolution leaves it', async () => {
  const line = '[BiliBili] Format(s) 1080P 高清 are missing; you have to login or become premium member to download them.';
  const { page } = await session.open({ answers: { getSettings: { value: STORED } } });
  await page.evaluate(() => window.setProgress(5, '📺 已找到: 长视频', '时长 60s · 清晰度 852x480', '', '', 3));
  await page.evaluate(() => window.setNotice('resolution', '852x480', 3));
  assert.equal(await page.locator('.login-hint').isVisible(), false);
  assert.equal(await page.locator('.job-resolution').isVisible(), false);
  assert.match(await page.textContent('#jobs .job-meta'), /852x480/);

  await page.evaluate((l) => window.setNotice('login', l, 3), line);
  assert.equal(await page.textContent('.login-hint'), '长视频：登录后可下载更高清晰度设置登录');
  assert.equal(await page.getAttribute('.login-hint', 'title'), line);
  await page.evaluate(() => window.setProgress(100, '✅ 下载完成', '', '', '', 3));
  await page.evaluate(() => window.setNotice('resolution', '1920x1080', 4));
  assert.equal(await page.locator('#jobs .job').count(), 0);
  assert.equal(await page.locator('.login-hint').isVisible(), true);

  // Choosing a login source settles the advice.
  await page.click('.login-hint button');
  await page.check('input[name="cookie-mode"][value="browser"]');
  await lastSaved(page);
  await page.waitForFunction(() => document.querySelector('.login-hint').hidden);
});

test('without the settings operations the page hides the button and still takes notices', async () => {
  const { page } = await session.open({ omit: ['getSettings', 'saveSettings', 'pickCookieFile'] });
  assert.equal(await page.locator('#settings-open').isVisible(), false);
  await page.evaluate(() => window.setNotice('login', 'x'));
  assert.equal(await page.locator('.login-hint').isVisible(), true);
  assert.equal(await page.locator('.login-hint button').isVisible(), false);
});

test('the network settings join a record only once changed, and show again at the next start', async () => {
  const { page } = await session.open({ extra: TOOL_OPERATIONS, answers: { getSettings: { value: STORED } } });
  await page.click('#settings-open');
  assert.equal(await page.isChecked('#settings-auto-update'), true, 'automatic updates are on when the record does not say');
  await page.check('input[name="quality"][value="720"]');
  assert.deepEqual(await lastSaved(page), { ...STORED, quality: '720' }, 'an untouched record gains no keys');
  await page.uncheck('#settings-auto-update');
  await saves(page, 2);
  assert.deepEqual(await lastSaved(page), { ...STORED, quality: '720', autoUpdate: false });
  await page.fill('#settings-proxy', ' socks5h://127.0.0.1:1080 ');
  await page.press('#settings-proxy', 'Enter');
  await saves(page, 3);
  await page.fill('#settings-mirror', 'https://mirror.example.cn/yt-dlp');
  await page.press('#settings-mirror', 'Tab');
  await saves(page, 4);
  const record = await lastSaved(page);
  assert.deepEqual(record, { ...STORED, quality: '720', autoUpdate: false, proxy: 'socks5h://127.0.0.1:1080',
                             releaseMirror: 'https://mirror.example.cn/yt-dlp' });
  assert.equal(await page.textContent('#settings-msg'), '已保存');
  assert.equal(await page.inputValue('#settings-proxy'), 'socks5h://127.0.0.1:1080');

  const again = await session.open({ extra: TOOL_OPERATIONS, answers: { getSettings: { value: record } } });
  await again.page.click('#settings-open');
  assert.equal(await again.page.isChecked('#settings-auto-update'), false);
  assert.equal(await again.page.inputValue('#settings-proxy'), 'socks5h://127.0.0.1:1080');
  assert.equal(await again.page.inputValue('#settings-mirror'), 'https://mirror.example.cn/yt-dlp');
  // Keys the record has stay, also at their defaults.
  await again.page.check('#settings-auto-update');
  await saves(again.page, 1);
  await again.page.fill('#settings-proxy', '');
  await again.page.press('#settings-proxy', 'Enter');
  await saves(again.page, 2);
  assert.deepEqual(await lastSaved(again.page), { ...record, autoUpdate: true, proxy: '' });
});

const REFUSED = [
  { field: '#settings-proxy', key: 'proxy', typed: 'http://user:secret@127.0.0.1:7890',
    message: '未能保存：代理地址应为 http://、https://、socks5:// 或 socks5h:// 加主机和端口，不能含用户名和密码' },
  { field: '#settings-proxy', key: 'proxy', typed: 'ftp://127.0.0.1:21',
    message: '未能保存：代理地址应为 http://、https://、socks5:// 或 socks5h:// 加主机和端口，不能含用户名和密码' },
  { field: '#settings-mirror', key: 'releaseMirror', typed: 'https://mirror.example.cn/yt-dlp?token=1',
    message: '未能保存：镜像地址应以 https:// 开头，不能含用户名、查询或片段' }
];

test('a refused proxy or mirror says why, in view, and the stored address shows again', async () => {
  const stored = { ...STORED, proxy: 'http://127.0.0.1:7890', releaseMirror: 'https://mirror.example.cn' };
  const { page } = await session.open({ extra: TOOL_OPERATIONS, viewport: { width: 700, height: 560 },
                                        answers: { getSettings: { value: stored }, saveSettings: { value: false } } });
  await page.click('#settings-open');
  for (const [i, r] of REFUSED.entries()) {
    await page.fill(r.field, r.typed);
    await page.press(r.field, 'Enter');
    await saves(page, i + 1);
    assert.equal((await lastSaved(page))[r.key], r.typed, 'sent as typed');
    await page.waitForFunction(([f, v]) => document.querySelector(f).value === v, [r.field, stored[r.key]]);
    assert.equal(await page.textContent('#settings-msg'), r.message, r.typed);
    const box = await page.locator('#settings-msg').boundingBox();
    assert.ok(box.y >= 0 && box.y + box.height <= 560, 'the reason is in view: ' + JSON.stringify(box));
  }
});

for (const colorScheme of ['light', 'dark']) {
  test('the dialog fits 700×560 in the ' + colorScheme + ' scheme, scrolling inside to its last control', async () => {
    const { page } = await session.open({ viewport: { width: 700, height: 560 }, colorScheme, extra: TOOL_OPERATIONS });
    await page.evaluate(() => window.setTools({
      ytdlp: { path: '/p', version: '2026.08.19', released: '2026-08-19', ageDays: 30, error: '', source: 'managed', previous: '2026.07.01' },
      ffmpeg: { path: '/f', version: '5.1.9', error: '' } }));
    await page.click('#settings-open');
    await page.check('input[name="cookie-mode"][value="browser"]');
    await page.evaluate(() => window.toolInstallProgress({ phase: '正在下载 yt-dlp…', received: 1258291, total: 3145728, automatic: true }));
    const box = await page.locator('#settings').boundingBox();
    assert.ok(box.x >= 0 && box.y >= 0 && box.x + box.width <= 700 && box.y + box.height <= 560, JSON.stringify(box));
    for (const selector of ['#settings-proxy', '#settings-mirror', '#settings-tool-rollback', '#settings-tool-file',
      '#settings-tool-status progress', '#settings-close']) {
      await page.locator(selector).scrollIntoViewIfNeeded();
      const inner = await page.locator(selector).boundingBox();
      assert.ok(inner.x >= box.x && inner.y >= box.y && inner.x + inner.width <= box.x + box.width &&
                inner.y + inner.height <= box.y + box.height, selector + ' ' + JSON.stringify(inner));
    }
    const colors = await page.evaluate(() => {
      const d = getComputedStyle(document.getElementById('settings'));
      const proxy = getComputedStyle(document.getElementById('settings-proxy'));
      return [d.color, d.backgroundColor, proxy.color, proxy.backgroundColor];
    });
    assert.notEqual(colors[0], colors[1]);
    assert.notEqual(colors[2], colors[3]);
  });
}

test('how many downloads run at once is offered only by a program that names it, and saved when chosen', async () => {
  const older = await session.open();
  await older.page.click('#settings-open');
  assert.equal(await older.page.locator('#settings-concurrent').isVisible(), false);

  const { page } = await session.open({ answers: { getSettings: { value: { ...STORED, concurrentDownloads: 3 } } } });
  await page.click('#settings-open');
  assert.equal(await page.inputValue('#settings-concurrent'), '3');
  await page.selectOption('#settings-concurrent', '2');
  assert.deepEqual(await lastSaved(page), { ...STORED, concurrentDownloads: 2 });
  // Another choice keeps it.
  await page.check('input[name="quality"][value="best"]');
  await saves(page, 2);
  assert.equal((await lastSaved(page)).concurrentDownloads, 2);
});

test('the extras are offered by a program that names them, each saved as chosen', async () => {
  const older = await session.open();
  await older.page.click('#settings-open');
  assert.equal(await older.page.locator('#settings-danmaku').isVisible(), false);

  const extras = { danmaku: false, danmakuXml: false, danmakuSeconds: 8, danmakuOpacity: 0.8, subtitles: 'off', cover: 'off', later: 1 };
  const { page } = await session.open({ answers: { getSettings: { value: { ...STORED, extras } } } });
  await page.click('#settings-open');
  assert.equal(await page.locator('#settings-danmaku-fields').isVisible(), false);
  await page.check('#settings-danmaku');
  assert.deepEqual((await lastSaved(page)).extras, { ...extras, danmaku: true });
  assert.equal(await page.locator('#settings-danmaku-fields').isVisible(), true);
  await page.selectOption('#settings-danmaku-seconds', '12');
  await page.selectOption('#settings-danmaku-opacity', '0.5');
  await page.check('#settings-danmaku-xml');
  await page.selectOption('#settings-subtitles', 'embed');
  await page.selectOption('#settings-cover', 'file');
  await saves(page, 6);
  assert.deepEqual((await lastSaved(page)).extras,
    { danmaku: true, danmakuXml: true, danmakuSeconds: 12, danmakuOpacity: 0.5, subtitles: 'embed', cover: 'file', later: 1 });
});

// A program whose defaults differ from the usual ones shows that the page takes them from the program.
const OTHER_DEFAULTS = {
  ...SETTINGS_SCHEMA,
  defaults: {
    ...SETTINGS_SCHEMA.defaults, autoUpdate: false, proxy: 'http://127.0.0.1:3128', concurrentDownloads: 4,
    extras: { ...SETTINGS_SCHEMA.defaults.extras, danmakuSeconds: 12, danmakuOpacity: 1, cover: 'embed' }
  }
};

test('the dialog shows the program\'s defaults for what the record lacks or the form cannot show', async () => {
  const stored = { ...STORED, concurrentDownloads: 9, extras: { danmaku: true, danmakuSeconds: 50, subtitles: 'file' } };
  const { page } = await session.open({ extra: TOOL_OPERATIONS,
                                        answers: { getSettings: { value: stored }, getSettingsSchema: { value: OTHER_DEFAULTS } } });
  await page.click('#settings-open');
  assert.equal(await page.inputValue('#settings-concurrent'), '4');
  assert.equal(await page.inputValue('#settings-danmaku-seconds'), '12', 'out of the limits: the default');
  assert.equal(await page.inputValue('#settings-danmaku-opacity'), '1');
  assert.equal(await page.inputValue('#settings-subtitles'), 'file');
  assert.equal(await page.inputValue('#settings-cover'), 'embed');
  assert.equal(await page.isChecked('#settings-auto-update'), false);
  assert.equal(await page.inputValue('#settings-proxy'), 'http://127.0.0.1:3128');
  // The program's defaults are no change: an untouched field adds no key.
  await page.check('input[name="quality"][value="best"]');
  const saved = await lastSaved(page);
  assert.equal(Object.hasOwn(saved, 'proxy'), false);
  assert.equal(Object.hasOwn(saved, 'autoUpdate'), false);
  await page.check('#settings-auto-update');
  await saves(page, 2);
  assert.equal((await lastSaved(page)).autoUpdate, true);
});

test('a stored number within the program\'s limits that the form does not offer is shown and kept', async () => {
  const extras = { ...SETTINGS_SCHEMA.defaults.extras, danmaku: true, danmakuSeconds: 15, danmakuOpacity: 0.3 };
  const { page } = await session.open({ answers: { getSettings: { value: { ...STORED, extras } } } });
  await page.click('#settings-open');
  assert.equal(await page.inputValue('#settings-danmaku-seconds'), '15');
  assert.equal(await page.locator('#settings-danmaku-seconds option:checked').textContent(), '15 秒');
  assert.equal(await page.inputValue('#settings-danmaku-opacity'), '0.3');
  await page.selectOption('#settings-subtitles', 'embed');
  assert.deepEqual((await lastSaved(page)).extras, { ...extras, subtitles: 'embed' });
});

const NOTICES = [
  { reset: [], keptAside: '', shown: null },
  { reset: ['quality'], keptAside: '', shown: '⚠️ 设置中的“画质”无法读取，已恢复默认。' },
  { reset: ['concurrentDownloads', 'extras.danmakuSeconds', 'later.key'], keptAside: '',
    shown: '⚠️ 设置中的“同时下载数”、“弹幕停留时间”、“later.key”无法读取，已恢复默认。' },
  { reset: [], keptAside: '/home/用户/.local/share/velmo/settings.json.broken-20270104-213400',
    shown: '⚠️ 设置文件无法读取，已另存为“/home/用户/.local/share/velmo/settings.json.broken-20270104-213400”，现用默认设置。' }
];

test('the settings the program could not read are named once at start, outside the dialog', async () => {
  for (const n of NOTICES) {
    const { page } = await session.open({
      answers: { getSettingsSchema: { value: { ...SETTINGS_SCHEMA, reset: n.reset, keptAside: n.keptAside } } }
    });
    await page.waitForFunction(() => !document.getElementById('settings-row').hidden);
    const notice = page.locator('.settings-notice');
    if (n.shown === null) {
      assert.equal(await notice.isVisible(), false);
      continue;
    }
    assert.equal(await notice.isVisible(), true, n.shown);
    assert.equal(await notice.textContent(), n.shown);
    assert.equal(await notice.getAttribute('role'), 'alert');
  }
});

test('a program without the settings schema still shows and saves the stored record', async () => {
  const { page } = await session.open({ omit: ['getSettingsSchema'],
                                        answers: { getSettings: { value: { ...STORED, concurrentDownloads: 2 } } } });
  await page.click('#settings-open');
  assert.equal(await page.inputValue('#settings-concurrent'), '2');
  await page.check('input[name="quality"][value="480"]');
  assert.deepEqual(await lastSaved(page), { ...STORED, concurrentDownloads: 2, quality: '480' });
  assert.equal(await page.locator('.settings-notice').isVisible(), false);
});
