'use strict';
// The warning that the list of finished downloads cannot be kept: asked for at load
// (getStorageStatus) and pushed by the program after a failed save (showStorageProblem),
// shown once, with the folder as plain text.

const assert = require('node:assert/strict');
const { describe, test } = require('node:test');
const { browserSession, calls } = require('./harness');

const session = browserSession();
const TIMEOUT = { timeout: 60000 };
const HOSTILE = '/媒体/<img src=x onerror="window.__pwned=1">&amp;';

async function warning(page) {
  const msg = page.locator('#storage-msg');
  return { visible: await msg.isVisible(), text: await msg.textContent(), role: await msg.getAttribute('role') };
}

describe('storage warning', () => {
  const cases = [
    { name: 'a folder that cannot be written is named at load', status: { writable: false, folder: HOSTILE },
      visible: true },
    { name: 'a writable folder shows nothing', status: { writable: true, folder: '/home/user/.local/share/velmo' },
      visible: false },
    { name: 'an answer of another shape shows nothing', status: 'writable', visible: false },
    { name: 'a failing operation shows nothing', error: '内部错误', visible: false },
    { name: 'an older program without the operation shows nothing', omit: true, visible: false }
  ];
  for (const c of cases) {
    test(c.name, TIMEOUT, async () => {
      const answers = c.error ? { getStorageStatus: { error: c.error } } : { getStorageStatus: { value: c.status } };
      const { page } = await session.open({ answers, omit: c.omit ? ['getStorageStatus'] : [] });
      const shown = await warning(page);
      assert.equal(shown.visible, c.visible);
      assert.equal(shown.role, 'alert');
      if (c.visible) {
        assert.match(shown.text, /无法保存下载列表/);
        assert.ok(shown.text.includes('“' + HOSTILE + '”'), shown.text);
        assert.equal(await page.evaluate(() => window.__pwned), undefined);
        assert.equal(await page.locator('#storage-msg img').count(), 0);
      }
      assert.deepEqual(await calls(page, 'getStorageStatus'), c.omit ? [] : [[]]);
    });
  }

  test('a failed save is told once; later reports change nothing', TIMEOUT, async () => {
    const { page } = await session.open({ answers: { getStorageStatus: { value: { writable: true, folder: '/a' } } } });
    assert.equal((await warning(page)).visible, false);
    await page.evaluate(() => window.showStorageProblem('/第一个/文件夹'));
    const first = await warning(page);
    assert.equal(first.visible, true);
    assert.ok(first.text.includes('“/第一个/文件夹”'), first.text);
    await page.evaluate(() => window.showStorageProblem('/另一个'));
    assert.deepEqual(await warning(page), first);
  });

  test('without a folder the message still reads whole', TIMEOUT, async () => {
    const { page } = await session.open();
    await page.evaluate(() => window.showStorageProblem(''));
    const shown = await warning(page);
    assert.equal(shown.visible, true);
    assert.match(shown.text, /程序文件夹不可写入/);
  });
});
