'use strict';
// Every text from outside the page is shown as text: never parsed as markup, never run.

const assert = require('node:assert/strict');
const { describe, test } = require('node:test');
const { browserSession, setAnswer, item, report, shownFiles } = require('./harness');

const session = browserSession();
const TIMEOUT = { timeout: 60000 };

const HOSTILE = [
  '<img src=x onerror=alert(1)>',
  '<script>alert(2)<\/script>',
  '"><svg onload=alert(3)><b>粗</b>',
  '&lt;i&gt;实体&amp;'
];

// Each channel delivers the text by the route the native side or the bridge would use,
// and names the element where it must appear (the newest one when there are several).
const CHANNELS = [
  { name: 'finished item file name', shownIn: '#items .item-file',
    deliver: (page, text) => page.evaluate((t) => window.addItem({ file: t, size: '1 MB', time: '08:00:00', folder: '/o', path: '/o/x' }), text) },
  { name: 'finished item size and time', shownIn: '#items .item-meta',
    deliver: (page, text) => page.evaluate((t) => window.addItem({ file: 'a.mp4', size: t, time: t, folder: '/o', path: '/o/x' }), text) },
  { name: 'progress phase', shownIn: '#phase',
    deliver: (page, text) => report(page, [5, text, '', '', '']) },
  { name: 'error phase and detail', shownIn: '#detail',
    deliver: (page, text) => report(page, [0, '❌ ' + text, text, '', '']) },
  { name: 'speed and time left', shownIn: '.stats',
    deliver: (page, text) => report(page, [50, 'x', 'y', text, text]) },
  { name: 'refusal message', shownIn: '#link-msg', operation: 'download', answer: (text) => ({ value: { ok: false, msg: text } }),
    deliver: (page) => page.press('#link', 'Enter') },
  { name: 'failed start', shownIn: '#link-msg', operation: 'download', answer: (text) => ({ error: text }),
    deliver: (page) => page.press('#link', 'Enter') },
  { name: 'failed folder choice', shownIn: '#folder-msg', operation: 'pickFolder', answer: (text) => ({ error: text }),
    deliver: (page) => page.click('#pick') },
  { name: 'failed file opening', shownIn: '#list-msg', operation: 'openFile', answer: (text) => ({ error: text }),
    deliver: async (page) => {
      await page.evaluate(() => window.addItem({ file: 'a.mp4', size: '', time: '', folder: '', path: '/o/a.mp4' }));
      await page.click('.item-open');
    } }
];

// Elements or attributes that only parsed markup could have produced.
function injectedMarkup(page) {
  return page.evaluate(() => {
    const found = [...document.querySelectorAll('img, b, i, script')].map((e) => e.tagName);
    if (document.querySelectorAll('script').length === 1) found.splice(found.indexOf('SCRIPT'), 1);
    for (const e of document.querySelectorAll('*')) {
      for (const attr of e.attributes) if (attr.name.startsWith('on')) found.push(e.tagName + '[' + attr.name + ']');
    }
    return found;
  });
}

async function shownText(page, selector, text) {
  await page.waitForFunction(([s, t]) => document.querySelector(s).textContent.includes(t), [selector, text], { timeout: 2000 })
    .catch(() => {});
  return page.locator(selector).first().textContent();
}

describe('texts from outside are shown literally', () => {
  for (const channel of CHANNELS) {
    test(channel.name, TIMEOUT, async () => {
      const { page, observed } = await session.open();
      for (const text of HOSTILE) {
        if (channel.operation) await setAnswer(page, channel.operation, channel.answer(text));
        await channel.deliver(page, text);
        const shown = await shownText(page, channel.shownIn, text);
        assert.ok(shown.includes(text), channel.name + ' shows ' + JSON.stringify(shown) + ', not ' + JSON.stringify(text));
        assert.deepEqual(await injectedMarkup(page), [], text);
      }
      assert.deepEqual(observed.browserDialogs, []);
    });
  }

  test('stored list', TIMEOUT, async () => {
    const { page, observed } = await session.open({ answers: { loadHistory: { value: HOSTILE.map((text) => item(text)) } } });
    assert.deepEqual(await shownFiles(page), HOSTILE);
    assert.deepEqual(await injectedMarkup(page), []);
    assert.deepEqual(observed.browserDialogs, []);
  });
});
