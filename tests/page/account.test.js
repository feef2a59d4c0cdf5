'use strict';
// The QR code login in the settings and the header's account line, with a stand-in bridge:
// the code drawn decodes (zbarimg) to the address the program gave, each state the program
// reports shows its text, and the login ends with the dialog or another choice.

const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { ACCOUNT_OPERATIONS, browserSession, calls, release } = require('./harness');

const session = browserSession();
const TIMEOUT = { timeout: 60000 };
const URL = 'https://account.bilibili.com/h5/account-h5/auth/scan-web?qrcode_key=8f2c0a7e5b1d4c3a9e6f0b2d7c1a5e4f';
const ACCOUNT_SETTINGS = { cookies: { mode: 'account', browser: 'firefox', profile: '', file: '' }, quality: 'best' };

function state(page) {
  return page.textContent('#account-state');
}

function count(page, name) {
  return page.evaluate((n) => window.__bridge.calls.filter((c) => c.name === n).length, name);
}

// Waits until the page has made `n` calls of `name` (a dialog's close event comes after the key).
function calledTimes(page, name, n) {
  return page.waitForFunction(([m, k]) => window.__bridge.calls.filter((c) => c.name === m).length === k, [name, n]);
}

async function chooseAccount(page) {
  await page.click('#settings-open');
  await page.check('input[name="cookie-mode"][value="account"]');
  await page.waitForFunction(() => window.__bridge.calls.some((c) => c.name === 'startQrLogin'));
}

// What zbarimg reads from a picture of the element.
async function decoded(locator) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'velmo-qr-'));
  try {
    const file = path.join(folder, 'code.png');
    await locator.screenshot({ path: file });
    return execFileSync('zbarimg', ['--quiet', '--raw', file], { encoding: 'utf8', timeout: 20000 }).trim();
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

describe('the QR code login', () => {
  for (const colorScheme of ['light', 'dark']) {
    test(`choosing it saves the choice and shows a code that reads as the address given (${colorScheme})`, TIMEOUT, async () => {
      const { page } = await session.open({ colorScheme, extra: ACCOUNT_OPERATIONS, answers: { startQrLogin: { value: { url: URL } } } });
      await chooseAccount(page);
      const saved = await calls(page, 'saveSettings');
      assert.equal(saved[saved.length - 1][0].cookies.mode, 'account');
      await page.locator('#qr-box').waitFor({ state: 'visible' });
      assert.equal(await state(page), '请用手机客户端扫码');
      assert.equal(await decoded(page.locator('#qr-code')), URL);
      assert.match(await page.textContent('#settings-summary'), /扫码登录/);
    });
  }

  test('each state the program reports shows its text; the account shows in the header once logged in', TIMEOUT, async () => {
    const { page } = await session.open({ extra: ACCOUNT_OPERATIONS });
    await chooseAccount(page);
    await page.locator('#qr-box').waitFor({ state: 'visible' });
    assert.equal(await page.locator('#account-line').isVisible(), false);

    await page.evaluate(() => window.qrLoginState({ stage: 'scanned', name: '', member: false, message: '' }));
    assert.equal(await state(page), '已扫码，请在手机上确认');
    assert.equal(await page.locator('#qr-box').isVisible(), true);
    await page.evaluate(() => window.qrLoginState({ stage: 'logged_in', name: '<b>小明</b>', member: true, message: '' }));
    assert.equal(await state(page), '登录成功：<b>小明</b>（大会员）');
    assert.equal(await page.locator('#qr-box').isVisible(), false);
    assert.equal(await page.locator('#account-logout').isVisible(), true);
    assert.equal(await page.textContent('#account-line-text'), '已登录：<b>小明</b>（大会员）');
    assert.equal(await page.locator('#account-line b').count(), 0);
    // A state that arrives after the end changes nothing.
    await page.evaluate(() => window.qrLoginState({ stage: 'failed', message: '迟到' }));
    assert.match(await state(page), /^登录成功/);

    await page.click('#account-logout');
    await page.waitForFunction(() => document.getElementById('account-state').textContent === '尚未登录');
    assert.equal(await count(page, 'logout'), 1);
    assert.equal(await page.locator('#account-line').isVisible(), false);
  });

  test('an expired code offers a new one; the site\'s message and a refused start offer a retry', TIMEOUT, async () => {
    const { page } = await session.open({ extra: ACCOUNT_OPERATIONS });
    await chooseAccount(page);
    await page.evaluate(() => window.qrLoginState({ stage: 'expired', name: '', member: false, message: '' }));
    assert.equal(await state(page), '二维码已过期');
    assert.equal(await page.locator('#qr-box').isVisible(), false);
    await page.click('#qr-new');
    await page.waitForFunction(() => window.__bridge.calls.filter((c) => c.name === 'startQrLogin').length === 2);
    await page.locator('#qr-box').waitFor({ state: 'visible' });

    await page.evaluate(() => window.qrLoginState({ stage: 'failed', message: '请求被网站拒绝（412），请稍后再试' }));
    assert.equal(await state(page), '请求被网站拒绝（412），请稍后再试');
    assert.equal(await page.textContent('#qr-new'), '重试');

    await page.evaluate(() => { window.__bridge.answers.startQrLogin = { error: '网络不可用，请检查网络连接后重试' }; });
    await page.click('#qr-new');
    await page.waitForFunction(() => document.getElementById('account-state').textContent.startsWith('网络不可用'));
    assert.equal(await page.locator('#qr-box').isVisible(), false);
  });

  test('closing the dialog, cancelling or another choice ends the login; its late answers are dropped', TIMEOUT, async () => {
    const { page } = await session.open({ extra: ACCOUNT_OPERATIONS });
    await chooseAccount(page);
    await page.locator('#qr-box').waitFor({ state: 'visible' });
    await page.keyboard.press('Escape');
    await calledTimes(page, 'cancelQrLogin', 1);
    await page.evaluate(() => window.qrLoginState({ stage: 'logged_in', name: '迟到', member: false }));
    assert.equal(await page.locator('#account-line').isVisible(), false);

    await page.click('#settings-open');
    await page.click('#qr-new');
    await page.locator('#qr-box').waitFor({ state: 'visible' });
    await page.click('#qr-cancel');
    assert.equal(await count(page, 'cancelQrLogin'), 2);
    assert.equal(await state(page), '尚未登录');

    await page.click('#qr-new');
    await page.locator('#qr-box').waitFor({ state: 'visible' });
    await page.check('input[name="cookie-mode"][value="none"]');
    assert.equal(await count(page, 'cancelQrLogin'), 3);
    assert.equal(await page.locator('#settings-account-fields').isVisible(), false);
  });

  test('a code that comes after the dialog has closed is not shown, and that login is ended', TIMEOUT, async () => {
    const { page } = await session.open({ extra: ACCOUNT_OPERATIONS, answers: { startQrLogin: { hold: true } } });
    await page.click('#settings-open');
    await page.check('input[name="cookie-mode"][value="account"]');
    await page.waitForFunction(() => window.__bridge.calls.some((c) => c.name === 'startQrLogin'));
    await page.keyboard.press('Escape');
    assert.equal(await release(page, 'startQrLogin', { value: { url: URL } }), 1);
    await calledTimes(page, 'cancelQrLogin', 1);
    await page.click('#settings-open');
    assert.equal(await page.locator('#qr-box').isVisible(), false);
  });
});

describe('the kept session', () => {
  test('a logged-in account is named in the header only while the account is the chosen login', TIMEOUT, async () => {
    const { page } = await session.open({
      extra: ACCOUNT_OPERATIONS,
      answers: { getSettings: { value: ACCOUNT_SETTINGS }, getAccount: { value: { state: 'logged_in', name: '小明', member: false, checked: true } } }
    });
    await page.locator('#account-line').waitFor({ state: 'visible' });
    assert.equal(await page.textContent('#account-line-text'), '已登录：小明');
    await page.click('#settings-open');
    assert.equal(await state(page), '已登录：小明');
    assert.equal(await count(page, 'startQrLogin'), 0);
    await page.check('input[name="cookie-mode"][value="browser"]');
    assert.equal(await page.locator('#account-line').isVisible(), false);
    // Back to the account: it is still logged in, so no new code.
    await page.check('input[name="cookie-mode"][value="account"]');
    await page.waitForFunction(() => window.__bridge.calls.filter((c) => c.name === 'saveSettings').length === 2);
    assert.equal(await count(page, 'startQrLogin'), 0);
    assert.equal(await page.locator('#account-line').isVisible(), true);
  });

  test('an expired session says so in the header with a button that scans again', TIMEOUT, async () => {
    const { page } = await session.open({ extra: ACCOUNT_OPERATIONS, answers: {
      getSettings: { value: ACCOUNT_SETTINGS }, getAccount: { value: { state: 'logged_in', name: '小明', member: true, checked: true } }
    } });
    await page.locator('#account-line').waitFor({ state: 'visible' });
    await page.evaluate(() => window.setAccount({ state: 'expired' }));
    assert.equal(await page.textContent('#account-line-text'), '登录已过期');
    await page.click('#account-line-scan');
    assert.equal(await page.locator('#settings').evaluate((d) => d.open), true);
    await page.locator('#qr-box').waitFor({ state: 'visible' });
    assert.equal(await count(page, 'startQrLogin'), 1);
  });

  test('a refused session file shows why, and scanning again is offered', TIMEOUT, async () => {
    const message = '登录状态文件可被他人读取或不属于当前用户，已停用，请重新登录';
    const { page } = await session.open({ extra: ACCOUNT_OPERATIONS, answers: {
      getSettings: { value: ACCOUNT_SETTINGS }, getAccount: { value: { state: 'refused', message } }
    } });
    await page.click('#settings-open');
    await page.waitForFunction((m) => document.getElementById('account-state').textContent === m, message);
    assert.equal(await page.textContent('#qr-new'), '重新扫码');
    assert.equal(await page.locator('#account-line').isVisible(), false);
  });

  test('a program without the account operations offers no QR code login', TIMEOUT, async () => {
    const { page } = await session.open({ answers: { getSettings: { value: ACCOUNT_SETTINGS } } });
    await page.click('#settings-open');
    assert.equal(await page.locator('input[name="cookie-mode"][value="account"]').isVisible(), false);
    assert.equal(await page.locator('#settings-account-fields').isVisible(), false);
    assert.equal(await page.locator('#account-line').isVisible(), false);
  });
});
