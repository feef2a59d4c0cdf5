'use strict';
// The list of finished downloads: addItem, the stored list, the 200-item bound, clearing, opening.

const assert = require('node:assert/strict');
const { describe, test } = require('node:test');
const { browserSession, calls, setAnswer, release, item, items, report, shownFiles } = require('./harness');

const session = browserSession();
const TIMEOUT = { timeout: 60000 };

function addItem(page, value) {
  return page.evaluate((v) => window.addItem(v), value);
}

function settle(page) {
  return page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
}

async function counts(page) {
  return {
    rows: await page.locator('#items > li').count(),
    badge: await page.textContent('#count'),
    empty: await page.locator('#empty').isVisible(),
    clearEnabled: await page.locator('#clear').isEnabled()
  };
}

describe('finished items', () => {
  test('each item goes on top and the whole list is handed to saveHistory', TIMEOUT, async () => {
    const { page } = await session.open();
    assert.deepEqual(await counts(page), { rows: 0, badge: '0', empty: true, clearEnabled: false });
    const first = item('第一集.mp4', { size: '1.2 GB', time: '09:00:01' });
    const second = item('晚风.m4a', { size: '4.1 MB', time: '09:10:30', folder: 'D:\\out', path: 'D:\\out\\晚风.m4a' });
    await addItem(page, first);
    await addItem(page, second);
    assert.deepEqual(await shownFiles(page), ['晚风.m4a', '第一集.mp4']);
    assert.deepEqual(await page.locator('#items > li').first().locator('.item-meta span').allTextContents(), ['4.1 MB', '09:10:30']);
    assert.deepEqual(await calls(page, 'saveHistory'), [[[first]], [[second, first]]]);
    assert.deepEqual(await counts(page), { rows: 2, badge: '2', empty: false, clearEnabled: true });
  });

  test('values that are not records are ignored; missing fields become empty', TIMEOUT, async () => {
    const { page } = await session.open();
    for (const value of [null, undefined, 'a.mp4', 42, ['a.mp4'], true]) await addItem(page, value);
    assert.deepEqual(await calls(page, 'saveHistory'), []);
    await addItem(page, { file: 'only-name.mp4', size: 12, extra: { nested: true } });
    assert.deepEqual(await calls(page, 'saveHistory'),
      [[[{ file: 'only-name.mp4', size: '12', time: '', folder: '', path: '' }]]]);
    assert.deepEqual(await shownFiles(page), ['only-name.mp4']);
  });

  test('an item\'s extra files are named by their kind, kept in the list, and only proper names count', TIMEOUT, async () => {
    const { page } = await session.open();
    const extras = ['夜景.danmaku.ass', '夜景.danmaku.xml', '夜景.zh-CN.srt', '夜景.en.srt', '夜景.jpg'];
    await addItem(page, item('夜景.mp4', { extras: [...extras, 7, '', null] }));
    const shown = page.locator('#items > li .item-extras');
    assert.equal(await shown.textContent(), '另有弹幕、弹幕 XML、字幕、封面');
    assert.equal(await shown.getAttribute('title'), extras.join('\n'));
    assert.deepEqual((await calls(page, 'saveHistory'))[0][0][0].extras, extras);
    // An item without extras stays as it was.
    await addItem(page, item('b.mp4', { extras: 'a.jpg' }));
    assert.equal(Object.hasOwn((await calls(page, 'saveHistory'))[1][0][0], 'extras'), false);
    assert.equal(await page.locator('#items > li').first().locator('.item-extras').count(), 0);
  });

  test('keeps at most 200 items, dropping the oldest', TIMEOUT, async () => {
    const stored = items(199);
    const { page } = await session.open({ answers: { loadHistory: { value: stored } } });
    assert.equal((await counts(page)).rows, 199);
    for (const name of ['new-1.mp4', 'new-2.mp4', 'new-3.mp4']) await addItem(page, item(name));
    const expected = [item('new-3.mp4'), item('new-2.mp4'), item('new-1.mp4'), ...stored.slice(0, 197)];
    const saves = await calls(page, 'saveHistory');
    assert.equal(saves.length, 3);
    assert.equal(saves[0][0].length, 200);
    assert.deepEqual(saves[2][0], expected);
    assert.deepEqual(await shownFiles(page), expected.map((i) => i.file));
    assert.deepEqual(await counts(page), { rows: 200, badge: '200', empty: false, clearEnabled: true });
  });

  const opening = [
    { name: 'click', act: (row) => row.locator('.item-open').click() },
    { name: 'Enter', act: (row) => row.locator('.item-open').press('Enter') },
    { name: 'Space', act: (row) => row.locator('.item-open').press(' ') }
  ];
  for (const o of opening) {
    test('activating an item opens its file: ' + o.name, TIMEOUT, async () => {
      const { page } = await session.open();
      await addItem(page, item('a.mp4'));
      await addItem(page, item('b.mp4', { path: '/srv/其他/b.mp4' }));
      await o.act(page.locator('#items > li').first());
      assert.deepEqual(await calls(page, 'openFile'), [['/srv/其他/b.mp4']]);
      assert.deepEqual(await calls(page, 'openFolder'), []);
    });
  }

  test('the folder control of an item opens its folder; failures are shown', TIMEOUT, async () => {
    const { page } = await session.open();
    await addItem(page, item('a.mp4', { folder: '/srv/甲' }));
    await addItem(page, item('b.mp4', { folder: '/srv/乙' }));
    await page.getByRole('button', { name: '打开所在文件夹：a.mp4' }).click();
    assert.deepEqual(await calls(page, 'openFolder'), [['/srv/甲']]);
    assert.deepEqual(await calls(page, 'openFile'), []);
    await setAnswer(page, 'openFile', { error: 'No application knows how to open /srv/乙/b.mp4' });
    await page.getByRole('button', { name: /^b\.mp4/ }).click();
    await page.waitForFunction(() => !document.getElementById('list-msg').hidden);
    assert.equal(await page.textContent('#list-msg'), 'No application knows how to open /srv/乙/b.mp4');
  });
});

describe('stored list', () => {
  const loads = [
    { name: 'array of records, in stored order', value: [item('新.mp4'), item('旧.mp4')], shown: ['新.mp4', '旧.mp4'] },
    { name: 'array with other values mixed in', value: [item('a.mp4'), null, 7, 'b.mp4', [item('c.mp4')], { file: 'd.mp4' }],
      shown: ['a.mp4', 'd.mp4'] },
    { name: 'more than 200 records', value: items(230), shown: items(200).map((i) => i.file) },
    { name: 'a single record instead of an array', value: item('a.mp4'), shown: [] },
    { name: 'a text', value: '[{"file":"a.mp4"}]', shown: [] },
    { name: 'a number', value: 3, shown: [] },
    { name: 'null', value: null, shown: [] },
    { name: 'an empty array', value: [], shown: [] }
  ];
  for (const l of loads) {
    test('loadHistory at start: ' + l.name, TIMEOUT, async () => {
      const { page } = await session.open({ answers: { loadHistory: { value: l.value } } });
      assert.deepEqual(await calls(page, 'loadHistory'), [[]]);
      assert.deepEqual(await shownFiles(page), l.shown);
      assert.equal(await page.locator('#empty').isVisible(), l.shown.length === 0);
      assert.deepEqual(await calls(page, 'saveHistory'), [], 'loading alone saves nothing');
    });
  }

  test('a failing loadHistory leaves an empty, working list', TIMEOUT, async () => {
    const { page } = await session.open({ answers: { loadHistory: { error: 'broken' } } });
    assert.deepEqual(await counts(page), { rows: 0, badge: '0', empty: true, clearEnabled: false });
    await addItem(page, item('a.mp4'));
    assert.deepEqual(await shownFiles(page), ['a.mp4']);
  });

  test('an item that arrives before the stored list is kept on top of it', TIMEOUT, async () => {
    const { page } = await session.open({ answers: { loadHistory: { hold: true } } });
    await addItem(page, item('new.mp4'));
    await release(page, 'loadHistory', { value: [item('old-1.mp4'), item('old-2.mp4')] });
    await settle(page);
    assert.deepEqual(await shownFiles(page), ['new.mp4', 'old-1.mp4', 'old-2.mp4']);
    const saves = await calls(page, 'saveHistory');
    assert.deepEqual(saves[saves.length - 1][0].map((i) => i.file), ['new.mp4', 'old-1.mp4', 'old-2.mp4']);
  });

  test('a list cleared before the stored list arrives stays cleared', TIMEOUT, async () => {
    const { page } = await session.open({ answers: { loadHistory: { hold: true } } });
    await addItem(page, item('new.mp4'));
    await page.click('#clear');
    await page.getByRole('dialog').getByRole('button', { name: '清空' }).click();
    await release(page, 'loadHistory', { value: [item('old.mp4')] });
    await settle(page);
    assert.deepEqual(await shownFiles(page), []);
  });
});

describe('clearing the list', () => {
  test('asks first; cancelling (button or Escape) keeps the list; confirming empties and saves it', TIMEOUT, async () => {
    const stored = [item('a.mp4'), item('b.mp4'), item('c.mp4')];
    const { page, observed } = await session.open({ answers: { loadHistory: { value: stored } } });
    const dialog = page.getByRole('dialog', { name: '清空下载列表？' });
    const clear = page.getByRole('button', { name: '清空列表' });
    assert.equal(await dialog.isVisible(), false);

    await clear.click();
    assert.equal(await dialog.isVisible(), true);
    assert.match(await dialog.textContent(), /全部 3 条记录/);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'confirm-no', 'the safe choice has focus');
    await dialog.getByRole('button', { name: '取消' }).click();
    assert.equal(await dialog.isVisible(), false);

    await clear.click();
    await page.keyboard.press('Escape');
    assert.equal(await dialog.isVisible(), false);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'clear');
    assert.equal((await shownFiles(page)).length, 3);
    assert.deepEqual(await calls(page, 'saveHistory'), []);

    await clear.click();
    await dialog.getByRole('button', { name: '清空', exact: true }).click();
    assert.equal(await dialog.isVisible(), false);
    assert.deepEqual(await counts(page), { rows: 0, badge: '0', empty: true, clearEnabled: false });
    assert.deepEqual(await calls(page, 'saveHistory'), [[[]]]);
    assert.deepEqual(observed.browserDialogs, [], 'no window.confirm or alert');

    await addItem(page, item('d.mp4'));
    assert.deepEqual(await calls(page, 'saveHistory'), [[[]], [[item('d.mp4')]]]);
  });
});

describe('missing bridge operations', () => {
  const variants = [
    { name: 'history and folder operations missing', options: { omit: ['getDefaultPath', 'pickFolder', 'openFolder', 'openFile', 'saveHistory', 'loadHistory'] } },
    { name: 'no bridge at all', options: { noApi: true } }
  ];
  for (const v of variants) {
    test('the page still works: ' + v.name, TIMEOUT, async () => {
      const { page } = await session.open(v.options);
      assert.equal(await page.inputValue('#folder'), '');
      assert.equal(await page.getAttribute('#folder', 'placeholder'), '留空则使用默认文件夹');
      assert.equal(await page.locator('#pick').isVisible(), false);
      assert.equal(await page.locator('#open-out').isVisible(), false);

      await page.fill('#link', 'BV1xx411c7mD');
      await page.press('#link', 'Enter');
      await page.waitForFunction(() => document.getElementById('link-msg').textContent !== '');
      if (v.options.noApi) {
        assert.equal(await page.textContent('#link-msg'), '此功能暂不可用');
      } else {
        assert.deepEqual(await calls(page, 'download'), [['BV1xx411c7mD', false, '']]);
      }

      await report(page, [40, '⬇️ 正在下载', 'x', '', '']);
      assert.equal(await page.textContent('#pct'), '40%');
      await addItem(page, item('a.mp4'));
      await addItem(page, item('b.mp4'));
      assert.deepEqual(await shownFiles(page), ['b.mp4', 'a.mp4']);
      assert.equal(await page.locator('.item-folder').count(), 0);
      assert.equal(await page.locator('.item-open').first().isDisabled(), true);
      await page.click('#clear');
      await page.getByRole('button', { name: '清空', exact: true }).click();
      assert.deepEqual(await shownFiles(page), []);
    });
  }
});
