'use strict';
// Opens the assembled page (VELMO_PAGE, else build/ui.html) in Debian's Chromium with a stand-in for the native bridge.

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const assert = require('node:assert/strict');
const { before, after, afterEach } = require('node:test');

function loadPlaywright() {
  try {
    return require('playwright-core');
  } catch (err) {
    throw new Error('playwright-core is not installed: run `npm ci --prefix tests/page` first (' + err.message + ')');
  }
}

const { chromium } = loadPlaywright();

const CHROMIUM = '/usr/bin/chromium';
const PAGE_URL = pathToFileURL(process.env.VELMO_PAGE || path.resolve(__dirname, '../../build/ui.html')).href;
const ALL_OPERATIONS = ['download', 'getDefaultPath', 'pickFolder', 'openFolder', 'openFile', 'saveHistory', 'loadHistory',
  'cancel', 'quit', 'getStorageStatus', 'getSettings', 'saveSettings', 'pickCookieFile',
  'getSettingsSchema'];
// The tool operations of a program that keeps its own yt-dlp and can fetch ffmpeg; tests that want them pass
// them as `extra`, the ones of an older program a part of them.
const TOOL_OPERATIONS = ['getTools', 'updateTool', 'rollbackTool', 'installToolFromFile', 'installFfmpeg'];
// The site account's operations (QR code login), which an older program lacks.
const ACCOUNT_OPERATIONS = ['getAccount', 'startQrLogin', 'cancelQrLogin', 'logout'];
// The list of finished downloads kept by the program itself, which an older program lacks.
const HISTORY_OPERATIONS = ['getHistoryPage', 'removeHistoryItem', 'clearHistory'];
// Reading the link field natively (short links resolved), which an older program lacks.
const LINK_OPERATIONS = ['readLinks'];

// Runs inside the page before any of its scripts. Every call is recorded with its arguments
// (copied as JSON, as they would cross the real bridge). window.__bridge.answers[name] decides
// the result: {value} resolves with a copy of value, {error} rejects with an Error of that text,
// {throws} throws it instead of returning a Promise, {hold: true} waits until the test calls
// window.__bridge.release(name, answer).
function installStandIn(options) {
  if (options.noApi) return;
  const held = {};
  const settle = (answer, resolve, reject) => {
    if ('error' in answer) reject(new Error(answer.error));
    else resolve(JSON.parse(JSON.stringify(answer.value === undefined ? null : answer.value)));
  };
  const bridge = {
    calls: [],
    answers: options.answers,
    release(name, answer) {
      const waiting = held[name] || [];
      held[name] = [];
      for (const { resolve, reject } of waiting) settle(answer, resolve, reject);
      return waiting.length;
    }
  };
  window.__bridge = bridge;
  if (options.webview2) {
    // WebView2's side: calls arrive as posted messages and are answered by message
    // events carrying their number; window.api itself is the program's own script.
    const listeners = [];
    const answerWith = (id, data) => setTimeout(() => {
      for (const listener of listeners) listener({ data: { id, ...data } });
    }, 0);
    window.chrome = { webview: {
      addEventListener(type, listener) { if (type === 'message') listeners.push(listener); },
      postMessage(message) {
        const { id, method: name, args } = message;
        if (!options.operations.includes(name)) {
          answerWith(id, { ok: false, text: '未知的操作: ' + name });
          return;
        }
        bridge.calls.push({ name, args: JSON.parse(JSON.stringify(args)) });
        const answer = bridge.answers[name] || { value: null };
        const resolve = (value) => answerWith(id, { ok: true, text: JSON.stringify(value) });
        const reject = (error) => answerWith(id, { ok: false, text: error.message });
        if (answer.hold) (held[name] = held[name] || []).push({ resolve, reject });
        else settle(answer, resolve, reject);
      }
    } };
    return;
  }
  const api = {};
  for (const name of options.operations) {
    api[name] = (...args) => {
      bridge.calls.push({ name, args: JSON.parse(JSON.stringify(args)) });
      const answer = bridge.answers[name] || { value: null };
      if ('throws' in answer) throw new Error(answer.throws);
      return new Promise((resolve, reject) => {
        if (answer.hold) (held[name] = held[name] || []).push({ resolve, reject });
        else settle(answer, resolve, reject);
      });
    };
  }
  window.api = api;
}

// What the program answers to getSettingsSchema for a settings file it read whole (settings/settings_schema.cpp).
const SETTINGS_SCHEMA = {
  defaults: {
    quality: 'compat', cookies: { mode: 'none', browser: 'firefox', profile: '', file: '' }, proxy: '', autoUpdate: true,
    releaseMirror: '', concurrentDownloads: 3,
    extras: { danmaku: false, danmakuXml: false, danmakuSeconds: 8, danmakuOpacity: 0.8, subtitles: 'off', cover: 'off' }
  },
  limits: {
    concurrentDownloads: { low: 1, high: 5 }, 'extras.danmakuSeconds': { low: 3, high: 20 },
    'extras.danmakuOpacity': { low: 0.1, high: 1 }
  },
  names: {
    quality: '画质', 'cookies.mode': '登录方式', proxy: '代理', concurrentDownloads: '同时下载数',
    'extras.danmakuSeconds': '弹幕停留时间'
  },
  reset: [],
  keptAside: ''
};

const DEFAULT_ANSWERS = {
  getSettingsSchema: { value: SETTINGS_SCHEMA },
  download: { value: { ok: true, msg: 'started' } },
  getDefaultPath: { value: '/home/user/Desktop/Velmo下载' },
  pickFolder: { value: '' },
  loadHistory: { value: [] },
  getSettings: { value: { cookies: { mode: 'none', browser: 'firefox', profile: '', file: '' }, quality: 'compat' } },
  saveSettings: { value: true },
  pickCookieFile: { value: '' },
  updateTool: { value: { ok: true, msg: 'started' } },
  rollbackTool: { value: { ok: true, msg: 'started' } },
  installToolFromFile: { value: { ok: false, msg: '' } },
  installFfmpeg: { value: { ok: true, msg: 'started' } },
  getAccount: { value: { state: 'none' } },
  startQrLogin: { value: { url: 'https://account.bilibili.com/h5/account-h5/auth/scan-web?qrcode_key=k1' } },
  cancelQrLogin: { value: true },
  logout: { value: { ok: true, msg: '' } }
};

async function launchBrowser() {
  if (!fs.existsSync(CHROMIUM)) {
    throw new Error(CHROMIUM + ' is missing: run `bash scripts/install-deps.sh` (it installs Debian\'s chromium)');
  }
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'velmo-page-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    timeout: 30000,
    viewport: { width: 820, height: 680 },
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync']
  });
  return {
    context,
    async close() {
      await context.close();
      fs.rmSync(profile, { recursive: true, force: true });
    }
  };
}

// Opens the page in a new tab. Collects script errors, console errors, dialogs of the browser
// (alert, confirm) and every request other than the page itself.
// Reduced motion stops the bar's animation, so its drawn width can be measured at once.
// `extra` names bridge operations beyond the original ones that the stand-in also offers.
// `webview2Script`: the program's bridge script for WebView2, run after a stand-in of
// window.chrome.webview instead of the plain stand-in of window.api.
async function openPage(browser, { answers = {}, omit = [], extra = [], noApi = false, viewport, colorScheme = 'light',
  webview2Script = null } = {}) {
  const page = await browser.context.newPage();
  page.setDefaultTimeout(5000);
  if (viewport) await page.setViewportSize(viewport);
  await page.emulateMedia({ colorScheme, reducedMotion: 'reduce' });
  const observed = { pageErrors: [], consoleErrors: [], browserDialogs: [], requests: [] };
  page.on('pageerror', (err) => observed.pageErrors.push(err.message));
  page.on('console', (msg) => { if (msg.type() === 'error') observed.consoleErrors.push(msg.text()); });
  page.on('dialog', (dialog) => {
    observed.browserDialogs.push(dialog.type() + ': ' + dialog.message());
    dialog.dismiss().catch(() => {});
  });
  page.on('request', (request) => { if (request.url() !== PAGE_URL) observed.requests.push(request.url()); });
  await page.addInitScript(installStandIn, {
    noApi,
    webview2: webview2Script !== null,
    operations: [...ALL_OPERATIONS, ...extra].filter((name) => !omit.includes(name)),
    answers: { ...DEFAULT_ANSWERS, ...answers }
  });
  if (webview2Script !== null) await page.addInitScript({ content: webview2Script });
  await page.goto(PAGE_URL, { waitUntil: 'load' });
  // Lets the start-up bridge calls (default folder, stored list) settle.
  await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
  return { page, observed };
}

// One browser per test file; every page a test opens is closed after it, and a test fails
// when the page threw a script error, logged an error, or asked for anything but itself.
function browserSession() {
  const session = { browser: null, opened: [] };
  before(async () => { session.browser = await launchBrowser(); });
  after(async () => { if (session.browser) await session.browser.close(); });
  afterEach(async () => {
    const opened = session.opened.splice(0);
    for (const { page } of opened) await page.close();
    for (const { observed } of opened) {
      assert.deepEqual(observed.pageErrors, [], 'script errors in the page');
      assert.deepEqual(observed.consoleErrors, [], 'errors logged by the page');
      assert.deepEqual(observed.requests, [], 'requests other than the page itself');
    }
  });
  session.open = async (options) => {
    const opened = await openPage(session.browser, options);
    session.opened.push(opened);
    return opened;
  };
  return session;
}

function calls(page, name) {
  return page.evaluate((n) => window.__bridge.calls.filter((c) => c.name === n).map((c) => c.args), name);
}

function setAnswer(page, name, answer) {
  return page.evaluate(([n, a]) => { window.__bridge.answers[n] = a; }, [name, answer]);
}

function release(page, name, answer) {
  return page.evaluate(([n, a]) => window.__bridge.release(n, a), [name, answer]);
}

function item(file, extra = {}) {
  return { file, size: '12.3 MB', time: '08:15:02', folder: '/srv/out', path: '/srv/out/' + file, ...extra };
}

function items(count, prefix = 'old') {
  return Array.from({ length: count }, (_, i) => item(prefix + '-' + i + '.mp4'));
}

// Delivers one progress report as the native side does and waits until the panel has
// been redrawn with it: the page redraws with the latest report at most every 100 ms,
// on an animation frame, and this waits past both.
function report(page, args) {
  return page.evaluate((a) => new Promise((drawn) => {
    window.setProgress(...a);
    setTimeout(() => requestAnimationFrame(() => drawn()), 100);
  }), args);
}

// The file names shown in the list, top first.
function shownFiles(page) {
  return page.locator('#items .item-file').allTextContents();
}

module.exports = {
  HISTORY_OPERATIONS,
  ACCOUNT_OPERATIONS, LINK_OPERATIONS, SETTINGS_SCHEMA, TOOL_OPERATIONS, browserSession, calls, setAnswer, release, item, items, report, shownFiles };
