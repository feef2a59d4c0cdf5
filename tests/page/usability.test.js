'use strict';
// The page as a whole: self-contained, light and dark, usable at the window's minimum size
// and by keyboard alone.

const assert = require('node:assert/strict');
const { describe, test } = require('node:test');
const { browserSession, calls, item, items, report } = require('./harness');

const session = browserSession();
const TIMEOUT = { timeout: 60000 };

function parseRgb(text) {
  const m = /rgba?\(([\d.]+),\s*([\d.]+),\s*([\d.]+)/.exec(text);
  return m.slice(1, 4).map(Number);
}

function luminance(rgb) {
  const [r, g, b] = rgb.map((v) => {
    const c = v / 255;
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

function contrast(a, b) {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

// The text colour of the first element matching each selector, and the first opaque
// background behind it.
function colours(page, selectors) {
  return page.evaluate((list) => list.map((selector) => {
    const e = document.querySelector(selector);
    let back = e;
    while (back && /rgba\(0, 0, 0, 0\)|transparent/.test(getComputedStyle(back).backgroundColor)) back = back.parentElement;
    const style = getComputedStyle(back || document.body);
    const gradient = /linear-gradient\((rgb[^)]*\))/.exec(style.backgroundImage);
    return { selector, text: getComputedStyle(e).color, back: gradient ? gradient[1] : style.backgroundColor };
  }), selectors);
}

describe('the page itself', () => {
  test('title, language and a content policy that allows nothing remote', TIMEOUT, async () => {
    const { page } = await session.open();
    assert.equal(await page.title(), 'Velmo视频下载器');
    assert.equal(await page.getAttribute('html', 'lang'), 'zh-CN');
    const policy = await page.getAttribute('meta[http-equiv="Content-Security-Policy"]', 'content');
    assert.match(policy, /default-src 'none'/);
    assert.doesNotMatch(policy, /https?:|\*/);
  });

  test('text selection is off except in input fields', TIMEOUT, async () => {
    const { page } = await session.open();
    const selection = await page.evaluate(() => ['body', '#phase', '.item-file, #empty', '#link', '#folder']
      .map((s) => getComputedStyle(document.querySelector(s)).userSelect));
    assert.deepEqual(selection, ['none', 'none', 'none', 'text', 'text']);
  });

  const SCHEMES = [
    { scheme: 'light', background: [240, 242, 248] },
    { scheme: 'dark', background: null }
  ];
  const TEXTS = ['h1', '#phase', '#detail', '#pct', '.item-file', '.item-meta', '#start', '#pick', '#folder', '#link-msg', '.mode input:checked + span'];
  for (const { scheme, background } of SCHEMES) {
    test(scheme + ' theme: background and readable contrast', TIMEOUT, async () => {
      const { page } = await session.open({ colorScheme: scheme, answers: { download: { value: { ok: false, msg: '无法识别' } } } });
      await page.evaluate((i) => window.addItem(i), item('a.mp4'));
      await report(page, [40, '⬇️ 下载中', '标题', '1MiB/s', '00:10']);
      await page.press('#link', 'Enter');
      await page.waitForSelector('#link-msg:not([hidden])');
      const body = parseRgb(await page.$eval('body', (e) => getComputedStyle(e).backgroundColor));
      if (background) assert.deepEqual(body, background);
      else assert.ok(luminance(body) < 0.05, 'dark background, got ' + body);
      for (const c of await colours(page, TEXTS)) {
        const ratio = contrast(parseRgb(c.text), parseRgb(c.back));
        assert.ok(ratio >= 4.5, `${scheme} ${c.selector}: ${c.text} on ${c.back} has contrast ${ratio.toFixed(2)}`);
      }
      await report(page, [0, '❌ 失败', '原因', '', '']);
      await page.click('#clear');
      for (const c of await colours(page, ['#phase', '#detail', '#confirm-text', '#confirm-yes', '#confirm-no'])) {
        const ratio = contrast(parseRgb(c.text), parseRgb(c.back));
        assert.ok(ratio >= 4.5, `${scheme} ${c.selector} (error report, dialog): ${c.text} on ${c.back} has contrast ${ratio.toFixed(2)}`);
      }
    });
  }
});

describe('layout', () => {
  const SIZES = [{ width: 700, height: 560 }, { width: 820, height: 680 }];
  for (const viewport of SIZES) {
    test(`at ${viewport.width}×${viewport.height} everything fits, with long texts and a full list`, TIMEOUT, async () => {
      const long = '很长的标题'.repeat(40) + '_' + 'x'.repeat(300);
      const { page } = await session.open({
        viewport,
        answers: {
          loadHistory: { value: [item(long + '.mp4', { size: '1023.9 MB' }), ...items(199)] },
          getDefaultPath: { value: '/home/user/' + 'deep/'.repeat(60) },
          download: { value: { ok: false, msg: '无法识别：' + long } }
        }
      });
      await report(page, [47.5, '⬇️ ' + long, long, '12.34MiB/s', '01:02:03']);
      await page.press('#link', 'Enter');
      await page.waitForSelector('#link-msg:not([hidden])');

      const fit = await page.evaluate(() => {
        const doc = document.documentElement;
        const outside = [];
        for (const e of document.querySelectorAll('body *')) {
          const r = e.getBoundingClientRect();
          if (r.width === 0 || e.closest('#items')) continue;
          if (r.left < 0 || r.right > doc.clientWidth + 0.5) outside.push((e.id || e.getAttribute('class') || e.tagName) + ' ' + Math.round(r.right));
        }
        const list = document.getElementById('items');
        const firstRow = list.firstElementChild.getBoundingClientRect();
        return {
          scrollWidth: doc.scrollWidth, clientWidth: doc.clientWidth, scrollHeight: doc.scrollHeight, clientHeight: doc.clientHeight,
          outside,
          listScrolls: list.scrollHeight > list.clientHeight,
          rowsInView: Math.floor(list.clientHeight / firstRow.height),
          firstRowRight: firstRow.right, listRight: list.getBoundingClientRect().right
        };
      });
      assert.ok(fit.scrollWidth <= fit.clientWidth, 'horizontal overflow: ' + JSON.stringify(fit));
      assert.deepEqual(fit.outside, []);
      assert.ok(fit.scrollHeight <= fit.clientHeight, 'the page itself needs no scrolling: ' + JSON.stringify(fit));
      assert.ok(fit.listScrolls, 'the list scrolls inside its panel');
      assert.ok(fit.rowsInView >= 2, 'at least two finished items in view: ' + fit.rowsInView);
      assert.ok(fit.firstRowRight <= fit.listRight + 0.5);
      for (const name of ['视频', '仅音频']) assert.ok(await page.getByRole('radio', { name }).isVisible());
      for (const name of ['开始下载', '选择…', '清空列表']) {
        const box = await page.getByRole('button', { name }).boundingBox();
        assert.ok(box.x >= 0 && box.y >= 0 && box.x + box.width <= viewport.width && box.y + box.height <= viewport.height, name + ' ' + JSON.stringify(box));
      }
    });
  }
});

describe('the link field\'s head', () => {
  // The settings button is taller than the label beside it: each must keep a box of its own.
  for (const colorScheme of ['light', 'dark']) {
    test(`at the least window size nothing covers the link field (${colorScheme})`, TIMEOUT, async () => {
      const { page } = await session.open({
        viewport: { width: 700, height: 560 }, colorScheme,
        answers: { getSettings: { value: { cookies: { mode: 'browser', browser: 'vivaldi', profile: '', file: '' }, quality: '1080' } } }
      });
      await page.locator('#settings-row').waitFor({ state: 'visible' });
      const boxes = await page.evaluate(() => ['.field-label', '#settings-open', '#settings-summary', '#link', '#start']
        .map((selector) => {
          const r = document.querySelector(selector).getBoundingClientRect();
          return { selector, left: r.left, right: r.right, top: r.top, bottom: r.bottom };
        }));
      for (const a of boxes) {
        assert.ok(a.right > a.left && a.bottom > a.top, a.selector + ' is drawn');
        for (const b of boxes) {
          if (a === b) continue;
          const overlap = a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5;
          assert.ok(!overlap, `${a.selector} overlaps ${b.selector}: ${JSON.stringify([a, b])}`);
        }
      }
    });
  }
});

describe('keyboard alone', () => {
  // The focused control, and whether it shows a focus ring (on the styled label for radios).
  function focus(page) {
    return page.evaluate(() => {
      const e = document.activeElement;
      const target = e.type === 'radio' ? e.nextElementSibling : e;
      const style = getComputedStyle(target);
      const ring = (style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 2) || style.boxShadow !== 'none';
      return { at: e.id || e.className, ring };
    });
  }

  async function press(page, key, expectedAt) {
    await page.keyboard.press(key);
    assert.deepEqual(await focus(page), { at: expectedAt, ring: true }, 'after ' + key);
  }

  test('start, choose audio, open folder, open items and clear the list', TIMEOUT, async () => {
    const { page } = await session.open();
    assert.deepEqual(await focus(page), { at: 'link', ring: true }, 'the link field has focus at start');
    await page.keyboard.type('BV1xx411c7mD');
    await press(page, 'Tab', 'start');
    await press(page, 'Tab', 'mode-video');
    await press(page, 'ArrowRight', 'mode-audio');
    assert.equal(await page.isChecked('#mode-audio'), true);
    await press(page, 'Tab', 'folder');
    await page.keyboard.press('Control+A');
    await page.keyboard.type('/tmp/键盘');
    await press(page, 'Tab', 'pick');
    await press(page, 'Tab', 'open-out');
    await page.keyboard.press('Enter');
    assert.deepEqual(await calls(page, 'openFolder'), [['/tmp/键盘']]);
    for (const at of ['pick', 'folder', 'mode-audio', 'start']) await press(page, 'Shift+Tab', at);
    await page.keyboard.press('Enter');
    await press(page, 'Shift+Tab', 'link');
    await page.keyboard.type('av170001');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => window.__bridge.calls.filter((c) => c.name === 'download').length === 2);
    assert.deepEqual(await calls(page, 'download'), [['BV1xx411c7mD', true, '/tmp/键盘'], ['av170001', true, '/tmp/键盘']]);

    await page.evaluate(([a, b]) => { window.addItem(a); window.addItem(b); }, [item('a.mp4'), item('b.mp4', { folder: '/srv/b' })]);
    for (const at of ['start', 'mode-audio', 'folder', 'pick', 'open-out', 'settings-open', 'clear', 'item-open']) await press(page, 'Tab', at);
    await page.keyboard.press('Enter');
    assert.deepEqual(await calls(page, 'openFile'), [['/srv/out/b.mp4']]);
    await press(page, 'Tab', 'item-folder');
    await page.keyboard.press(' ');
    assert.deepEqual(await calls(page, 'openFolder'), [['/tmp/键盘'], ['/srv/b']]);

    await press(page, 'Shift+Tab', 'item-open');
    await press(page, 'Shift+Tab', 'clear');
    await press(page, 'Enter', 'confirm-no');
    await press(page, 'Tab', 'confirm-yes');
    await press(page, 'Enter', 'link');
    assert.equal(await page.locator('#items > li').count(), 0);
    assert.deepEqual(await calls(page, 'saveHistory'), [], 'the program keeps the list, not the page');
  });

  test('every control has a visible label or name', TIMEOUT, async () => {
    const { page } = await session.open();
    await page.evaluate((i) => window.addItem(i), item('a.mp4'));
    const named = [
      page.getByRole('textbox', { name: '视频链接或 BV / av 号' }),
      page.getByRole('textbox', { name: '保存到' }),
      page.getByRole('group', { name: '下载内容' }),
      page.getByRole('radio', { name: '视频', exact: true }),
      page.getByRole('radio', { name: '仅音频' }),
      page.getByRole('button', { name: '开始下载' }),
      page.getByRole('button', { name: '选择…' }),
      page.getByRole('button', { name: '打开', exact: true }),
      page.getByRole('button', { name: '清空列表' }),
      page.getByRole('button', { name: '打开所在文件夹：a.mp4' }),
      page.getByRole('progressbar', { name: '下载进度' }),
      page.getByRole('list', { name: '已完成' })
    ];
    for (const locator of named) assert.equal(await locator.count(), 1, String(locator));
  });
});
