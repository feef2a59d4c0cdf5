'use strict';
// The quality and login settings dialog, and the notices a download hands to the page.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { browserSession, calls, setAnswer } = require('./harness');

const session = browserSession();

const STORED = { cookies: { mode: 'none', browser: 'firefox', profile: '', file: '', note: '旧' }, quality: 'compat', theme: 'x' };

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

for (const colorScheme of ['light', 'dark']) {
  test('the dialog fits 700×560 in the ' + colorScheme + ' scheme', async () => {
    const { page } = await session.open({ viewport: { width: 700, height: 560 }, colorScheme });
    await page.click('#settings-open');
    await page.check('input[name="cookie-mode"][value="browser"]');
    const box = await page.locator('#settings').boundingBox();
    assert.ok(box.x >= 0 && box.y >= 0 && box.x + box.width <= 700 && box.y + box.height <= 560, JSON.stringify(box));
    const colors = await page.evaluate(() => {
      const d = getComputedStyle(document.getElementById('settings'));
      return [d.color, d.backgroundColor];
    });
    assert.notEqual(colors[0], colors[1]);
  });
}
