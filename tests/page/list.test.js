'use strict';
// The list of finished downloads: the program's own list shown a page at a time, searched,
// items removed and the whole list cleared; an older program's list shown as it gives it.

const assert = require('node:assert/strict');
const { describe, test } = require('node:test');
const { HISTORY_OPERATIONS, browserSession, calls, setAnswer, release, item, items, report, shownFiles } = require('./harness');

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

// Opens the page on a program that keeps `stored` (newest first): the stand-in answers
// the page's questions from that list as the program does, numbering the items.
async function openKeptList(stored) {
  const opened = await session.open({ extra: HISTORY_OPERATIONS, answers: { getHistoryPage: { hold: true } } });
  const { page } = opened;
  await page.evaluate((list) => {
    const kept = list.map((value, i) => ({ id: list.length - i, ...value }));
    const record = (name, args) => window.__bridge.calls.push({ name, args });
    const copy = (value) => Promise.resolve(JSON.parse(JSON.stringify(value)));
    window.__kept = kept;
    window.api.getHistoryPage = (offset, count, search) => {
      record('getHistoryPage', [offset, count, search]);
      const found = kept.filter((i) => i.file.toLowerCase().includes(search.toLowerCase()));
      return copy({ total: kept.length, matching: found.length, items: found.slice(offset, offset + count) });
    };
    window.api.removeHistoryItem = (id) => {
      record('removeHistoryItem', [id]);
      const at = kept.findIndex((i) => i.id === id);
      if (at >= 0) kept.splice(at, 1);
      return copy({ removed: at >= 0, total: kept.length });
    };
    window.api.clearHistory = () => {
      record('clearHistory', []);
      kept.length = 0;
      return copy(null);
    };
    // A download ends: the program keeps the item, then tells the page.
    window.__finish = (value) => {
      kept.unshift({ id: Math.max(0, ...kept.map((i) => i.id)) + 1, ...value });
      window.addItem(value, 1);
    };
  }, stored);
  // The page's first question, made while loading, is answered from the same list.
  const first = stored.slice(0, 200).map((value, i) => ({ id: stored.length - i, ...value }));
  await release(page, 'getHistoryPage', { value: { total: stored.length, matching: stored.length, items: first } });
  await settle(page);
  return opened;
}

function scrollToEnd(page) {
  return page.evaluate(() => {
    const list = document.getElementById('items');
    list.scrollTop = list.scrollHeight;
    list.dispatchEvent(new Event('scroll'));
  });
}

async function waitForRows(page, rows) {
  await page.waitForFunction((n) => document.querySelectorAll('#items > li').length === n, rows);
}

describe('the list the program keeps', () => {
  test('shows the newest 200 items and the next ones as the list is scrolled to its end', TIMEOUT, async () => {
    const stored = items(450);
    const { page } = await openKeptList(stored);
    assert.deepEqual(await counts(page), { rows: 200, badge: '450', empty: false, clearEnabled: true });
    assert.deepEqual(await shownFiles(page), stored.slice(0, 200).map((i) => i.file));
    await scrollToEnd(page);
    await waitForRows(page, 400);
    await scrollToEnd(page);
    await waitForRows(page, 450);
    await scrollToEnd(page);
    await settle(page);
    assert.deepEqual(await shownFiles(page), stored.map((i) => i.file));
    assert.deepEqual(await calls(page, 'getHistoryPage'), [[0, 200, ''], [200, 200, ''], [400, 200, '']]);
    assert.deepEqual(await calls(page, 'saveHistory'), []);
    assert.deepEqual(await calls(page, 'loadHistory'), []);
  });

  test('a finished item goes on top, the page saves nothing, and it can be removed', TIMEOUT, async () => {
    const { page } = await openKeptList(items(3));
    await page.evaluate((v) => window.__finish(v), item('新.mp4', { extras: ['新.jpg'] }));
    await page.waitForFunction(() => document.querySelector('#items .item-file').textContent === '新.mp4');
    assert.deepEqual(await shownFiles(page), ['新.mp4', 'old-0.mp4', 'old-1.mp4', 'old-2.mp4']);
    assert.equal(await page.locator('#items > li').first().locator('.item-extras').textContent(), '另有封面');
    assert.deepEqual(await counts(page), { rows: 4, badge: '4', empty: false, clearEnabled: true });
    assert.deepEqual(await calls(page, 'saveHistory'), []);

    await page.getByRole('button', { name: '从列表中移除：新.mp4' }).click();
    await waitForRows(page, 3);
    assert.deepEqual(await calls(page, 'removeHistoryItem'), [[4]]);
    assert.deepEqual(await shownFiles(page), ['old-0.mp4', 'old-1.mp4', 'old-2.mp4']);
    assert.equal(await page.textContent('#count'), '3');
  });

  test('removing an item the program no longer has changes nothing; a failure is shown', TIMEOUT, async () => {
    const { page } = await openKeptList(items(2));
    await page.evaluate(() => { window.__kept.splice(0, 1); });
    await page.getByRole('button', { name: '从列表中移除：old-0.mp4' }).click();
    await settle(page);
    assert.deepEqual(await shownFiles(page), ['old-0.mp4', 'old-1.mp4']);
    await page.evaluate(() => { window.api.removeHistoryItem = () => Promise.reject(new Error('磁盘已满')); });
    await page.getByRole('button', { name: '从列表中移除：old-1.mp4' }).click();
    await page.waitForFunction(() => !document.getElementById('list-msg').hidden);
    assert.equal(await page.textContent('#list-msg'), '磁盘已满');
    assert.deepEqual(await shownFiles(page), ['old-0.mp4', 'old-1.mp4']);
  });

  test('the search asks the program about the whole list', TIMEOUT, async () => {
    const stored = items(300).map((value, i) => (i % 100 === 50 ? item('Night-' + i + '.mp4') : value));
    const { page } = await openKeptList(stored);
    const search = page.getByRole('searchbox', { name: '搜索下载记录' });
    await search.fill('night');
    await page.waitForFunction(() => document.querySelectorAll('#items > li').length === 3);
    assert.deepEqual(await shownFiles(page), ['Night-50.mp4', 'Night-150.mp4', 'Night-250.mp4']);
    assert.deepEqual((await calls(page, 'getHistoryPage')).at(-1), [0, 200, 'night']);
    assert.equal(await page.textContent('#count'), '300', 'the badge counts the whole list');
    assert.equal(await page.locator('#list-no-match').isVisible(), false);

    await search.fill('没有这个');
    await page.waitForFunction(() => document.querySelectorAll('#items > li').length === 0);
    assert.equal(await page.locator('#list-no-match').isVisible(), true);
    assert.equal(await page.locator('#empty').isVisible(), false);

    await search.fill('');
    await waitForRows(page, 200);
    assert.equal(await page.locator('#list-no-match').isVisible(), false);
  });

  test('an answer to an older question does not replace the newer one', TIMEOUT, async () => {
    const { page } = await openKeptList(items(5));
    await page.evaluate(() => {
      const answer = window.api.getHistoryPage;
      window.api.getHistoryPage = (offset, count, search) =>
        new Promise((resolve) => setTimeout(() => resolve(answer(offset, count, search)), search === 'old-1' ? 300 : 0));
    });
    const search = page.getByRole('searchbox', { name: '搜索下载记录' });
    await search.fill('old-1');
    await page.waitForTimeout(200);
    await search.fill('old-3');
    await page.waitForTimeout(600);
    assert.deepEqual(await shownFiles(page), ['old-3.mp4']);
  });

  test('clearing asks the program to clear its list; the page saves nothing', TIMEOUT, async () => {
    const { page } = await openKeptList(items(3));
    await page.click('#clear');
    assert.match(await page.getByRole('dialog').textContent(), /全部 3 条记录/);
    await page.getByRole('dialog').getByRole('button', { name: '清空', exact: true }).click();
    await waitForRows(page, 0);
    assert.deepEqual(await calls(page, 'clearHistory'), [[]]);
    assert.deepEqual(await counts(page), { rows: 0, badge: '0', empty: true, clearEnabled: false });
    assert.deepEqual(await calls(page, 'saveHistory'), []);
  });

  test('a stored list that could not be read is told once, with where it was kept', TIMEOUT, async () => {
    const where = '/home/张三/.local/share/velmo/history.json.broken-20270104-213000';
    const { page } = await session.open({ extra: HISTORY_OPERATIONS,
      answers: { getHistoryPage: { value: { total: 0, matching: 0, items: [], keptAside: where } } } });
    const told = page.locator('#list-kept-aside');
    assert.equal(await told.isVisible(), true);
    assert.equal(await told.textContent(), '已保存的下载记录无法读取，已另存为 ' + where + '，列表从空开始');
    assert.deepEqual(await counts(page), { rows: 0, badge: '0', empty: true, clearEnabled: false });
    await setAnswer(page, 'getHistoryPage', { value: { total: 1, matching: 1, items: [{ id: 1, ...item('a.mp4') }] } });
    await addItem(page, item('a.mp4'));
    await waitForRows(page, 1);
    assert.equal(await told.textContent(), '已保存的下载记录无法读取，已另存为 ' + where + '，列表从空开始');
  });

  test('answers that are not a page show nothing and break nothing', TIMEOUT, async () => {
    for (const value of [null, 7, 'x', [], { total: 2, matching: 2, items: [null, 'a', item('a.mp4')] }]) {
      const { page } = await session.open({ extra: HISTORY_OPERATIONS, answers: { getHistoryPage: { value } } });
      const shown = value !== null && typeof value === 'object' && !Array.isArray(value) ? ['a.mp4'] : [];
      assert.deepEqual(await shownFiles(page), shown, JSON.stringify(value));
    }
  });
});

describe('an older program\'s list', () => {
  test('each item goes on top and nothing is saved by the page', TIMEOUT, async () => {
    const { page } = await session.open();
    assert.deepEqual(await counts(page), { rows: 0, badge: '0', empty: true, clearEnabled: false });
    assert.equal(await page.locator('#list-search').isVisible(), false, 'no search without the program\'s list');
    const first = item('第一集.mp4', { size: '1.2 GB', time: '09:00:01' });
    const second = item('晚风.m4a', { size: '4.1 MB', time: '09:10:30', folder: 'D:\\out', path: 'D:\\out\\晚风.m4a' });
    await addItem(page, first);
    await addItem(page, second);
    assert.deepEqual(await shownFiles(page), ['晚风.m4a', '第一集.mp4']);
    assert.deepEqual(await page.locator('#items > li').first().locator('.item-meta span').allTextContents(), ['4.1 MB', '09:10:30']);
    assert.deepEqual(await counts(page), { rows: 2, badge: '2', empty: false, clearEnabled: true });
    assert.equal(await page.locator('.item-remove').count(), 0);
    assert.deepEqual(await calls(page, 'saveHistory'), []);
  });

  test('values that are not records are ignored; missing fields become empty', TIMEOUT, async () => {
    const { page } = await session.open();
    for (const value of [null, undefined, 'a.mp4', 42, ['a.mp4'], true]) await addItem(page, value);
    assert.deepEqual(await shownFiles(page), []);
    await addItem(page, { file: 'only-name.mp4', size: 12, extra: { nested: true } });
    assert.deepEqual(await shownFiles(page), ['only-name.mp4']);
    assert.deepEqual(await page.locator('#items > li .item-meta span').allTextContents(), ['12', '']);
  });

  test('an item\'s extra files are named by their kind, and only proper names count', TIMEOUT, async () => {
    const { page } = await session.open();
    const extras = ['夜景.danmaku.ass', '夜景.danmaku.xml', '夜景.zh-CN.srt', '夜景.en.srt', '夜景.jpg'];
    await addItem(page, item('夜景.mp4', { extras: [...extras, 7, '', null] }));
    const shown = page.locator('#items > li .item-extras');
    assert.equal(await shown.textContent(), '另有弹幕、弹幕 XML、字幕、封面');
    assert.equal(await shown.getAttribute('title'), extras.join('\n'));
    await addItem(page, item('b.mp4', { extras: 'a.jpg' }));
    assert.equal(await page.locator('#items > li').first().locator('.item-extras').count(), 0);
  });

  const loads = [
    { name: 'array of records, in stored order', value: [item('新.mp4'), item('旧.mp4')], shown: ['新.mp4', '旧.mp4'] },
    { name: 'array with other values mixed in', value: [item('a.mp4'), null, 7, 'b.mp4', [item('c.mp4')], { file: 'd.mp4' }],
      shown: ['a.mp4', 'd.mp4'] },
    { name: 'more than 200 records, every one kept', value: items(230), shown: items(230).map((i) => i.file) },
    { name: 'a single record instead of an array', value: item('a.mp4'), shown: [] },
    { name: 'a text', value: '[{"file":"a.mp4"}]', shown: [] },
    { name: 'null', value: null, shown: [] },
    { name: 'an empty array', value: [], shown: [] }
  ];
  for (const l of loads) {
    test('loadHistory at start: ' + l.name, TIMEOUT, async () => {
      const { page } = await session.open({ answers: { loadHistory: { value: l.value } } });
      assert.deepEqual(await calls(page, 'loadHistory'), [[]]);
      assert.deepEqual(await shownFiles(page), l.shown);
      assert.equal(await page.locator('#empty').isVisible(), l.shown.length === 0);
      assert.equal(await page.textContent('#count'), String(l.shown.length));
    });
  }

  test('an item that arrives before the stored list is kept on top of it', TIMEOUT, async () => {
    const { page } = await session.open({ answers: { loadHistory: { hold: true } } });
    await addItem(page, item('new.mp4'));
    await release(page, 'loadHistory', { value: [item('old-1.mp4'), item('old-2.mp4')] });
    await settle(page);
    assert.deepEqual(await shownFiles(page), ['new.mp4', 'old-1.mp4', 'old-2.mp4']);
  });

  test('clearing asks first; cancelling keeps the list; confirming empties it', TIMEOUT, async () => {
    const { page, observed } = await session.open({ answers: { loadHistory: { value: [item('a.mp4'), item('b.mp4')] } } });
    const dialog = page.getByRole('dialog', { name: '清空下载列表？' });
    await page.click('#clear');
    assert.match(await dialog.textContent(), /全部 2 条记录/);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'confirm-no', 'the safe choice has focus');
    await page.keyboard.press('Escape');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'clear');
    assert.equal((await shownFiles(page)).length, 2);
    await page.click('#clear');
    await dialog.getByRole('button', { name: '清空', exact: true }).click();
    assert.deepEqual(await counts(page), { rows: 0, badge: '0', empty: true, clearEnabled: false });
    assert.deepEqual(observed.browserDialogs, [], 'no window.confirm or alert');
    assert.deepEqual(await calls(page, 'saveHistory'), []);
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
