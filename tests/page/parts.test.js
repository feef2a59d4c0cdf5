'use strict';
// Choosing the parts of a video in several parts: the dialog the native side opens with
// chooseParts, by mouse and by keyboard, and the downloads it starts.

const assert = require('node:assert/strict');
const { describe, test } = require('node:test');
const { browserSession, calls, report } = require('./harness');

const session = browserSession();
const TIMEOUT = { timeout: 30000 };
const LINK = 'https://www.bilibili.com/video/BV1tHr4e3P7a';
const OFFER = {
  audio: true,
  folder: '/srv/分集 下载',
  parts: [
    { number: 1, title: '三集测试视频 p01 第一集 开场', duration: '3.001', link: LINK + '?p=1' },
    { number: 2, title: '<b>第二集</b> 中段', duration: '125', link: LINK + '?p=2' },
    { number: 3, title: '三集测试视频 p03 第三集 结尾', duration: '3725.5', link: LINK + '?p=3' }
  ]
};

async function openWithParts(options = {}) {
  return session.open({ extra: ['downloadChoosingParts'],
    answers: { downloadChoosingParts: { value: { ok: true, msg: 'started' } } }, ...options });
}

// The page asks as the native side's job does at its end.
async function offer(page, value = OFFER) {
  await page.evaluate((o) => window.chooseParts(o), value);
  await page.getByRole('dialog', { name: '选择要下载的分集' }).waitFor();
}

function partBox(page, title) {
  return page.getByRole('dialog').getByRole('checkbox', { name: title });
}

async function waitForDownloads(page, count) {
  await page.waitForFunction((n) => window.__bridge.calls.filter((c) => c.name === 'download').length >= n, count);
  return calls(page, 'download');
}

describe('the parts dialog', () => {
  test('a program that can offer parts is asked to', TIMEOUT, async () => {
    const { page } = await openWithParts();
    await page.fill('#link', 'BV1tHr4e3P7a');
    await page.press('#link', 'Enter');
    await page.waitForFunction(() => window.__bridge.calls.some((c) => c.name === 'downloadChoosingParts'));
    assert.deepEqual(await calls(page, 'downloadChoosingParts'), [['BV1tHr4e3P7a', false, '/home/user/Desktop/Velmo下载']]);
    assert.deepEqual(await calls(page, 'download'), []);
  });

  test('lists number, title and duration, every part chosen, titles as text', TIMEOUT, async () => {
    const { page } = await openWithParts();
    await offer(page);
    const rows = await page.locator('#parts-items label').evaluateAll((labels) => labels.map((label) => ({
      number: label.querySelector('.part-number').textContent,
      title: label.querySelector('.part-title').textContent,
      duration: label.querySelector('.part-duration').textContent,
      checked: label.querySelector('input').checked
    })));
    assert.deepEqual(rows, [
      { number: 'P1', title: '三集测试视频 p01 第一集 开场', duration: '0:03', checked: true },
      { number: 'P2', title: '<b>第二集</b> 中段', duration: '2:05', checked: true },
      { number: 'P3', title: '三集测试视频 p03 第三集 结尾', duration: '1:02:06', checked: true }
    ]);
    assert.equal(await page.locator('#parts-items b').count(), 0);
    assert.equal(await page.getByRole('button', { name: '下载所选 (3)' }).isEnabled(), true);
  });

  test('by mouse: parts 1 and 3 start one download each, with their own links', TIMEOUT, async () => {
    const { page } = await openWithParts();
    await offer(page);
    await partBox(page, '<b>第二集</b> 中段').click();
    await page.getByRole('button', { name: '下载所选 (2)' }).click();
    assert.deepEqual(await waitForDownloads(page, 2), [
      [LINK + '?p=1', true, '/srv/分集 下载'],
      [LINK + '?p=3', true, '/srv/分集 下载']
    ]);
    assert.equal(await page.locator('#parts').isVisible(), false);
    assert.equal(await page.textContent('#link-msg'), '已开始下载 2 个分集，进度见下方。');
  });

  test('by keyboard: "只要 P1", then the start button', TIMEOUT, async () => {
    const { page } = await openWithParts();
    await offer(page);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'parts-start');
    for (let i = 0; i < 5; ++i) await page.keyboard.press('Shift+Tab');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'parts-first');
    await page.keyboard.press('Enter');
    assert.equal(await partBox(page, '三集测试视频 p03 第三集 结尾').isChecked(), false);
    // Space toggles a part; Tab reaches the start button past the list and 取消.
    for (let i = 0; i < 3; ++i) await page.keyboard.press('Tab');
    await page.keyboard.press('Space');
    assert.equal(await partBox(page, '三集测试视频 p03 第三集 结尾').isChecked(), true);
    await page.keyboard.press('Space');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'parts-start');
    await page.keyboard.press('Enter');
    assert.deepEqual(await waitForDownloads(page, 1), [[LINK + '?p=1', true, '/srv/分集 下载']]);
  });

  test('全选 chooses every part again', TIMEOUT, async () => {
    const { page } = await openWithParts();
    await offer(page);
    await page.getByRole('button', { name: '只要 P1' }).click();
    await page.getByRole('button', { name: '全选' }).click();
    for (const part of OFFER.parts) assert.equal(await partBox(page, part.title).isChecked(), true);
    await page.getByRole('button', { name: '下载所选 (3)' }).click();
    assert.deepEqual((await waitForDownloads(page, 3)).map((args) => args[0]), OFFER.parts.map((p) => p.link));
  });

  test('choosing none starts nothing, and says why', TIMEOUT, async () => {
    const { page } = await openWithParts();
    await offer(page);
    for (const part of OFFER.parts) await partBox(page, part.title).uncheck();
    const start = page.getByRole('button', { name: '下载所选 (0)' });
    assert.equal(await start.isDisabled(), true);
    assert.equal(await page.textContent('#parts-msg'), '请至少选择一个分集。');
    await page.getByRole('button', { name: '取消' }).click();
    assert.equal(await page.locator('#parts').isVisible(), false);
    assert.deepEqual(await calls(page, 'download'), []);
  });

  test('Escape closes the dialog and starts nothing', TIMEOUT, async () => {
    const { page } = await openWithParts();
    await offer(page);
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('#parts').isVisible(), false);
    assert.deepEqual(await calls(page, 'download'), []);
  });

  test('a video of one part opens no dialog', TIMEOUT, async () => {
    const { page } = await openWithParts();
    await page.fill('#link', 'BV1oNe4y1P7a');
    await page.press('#link', 'Enter');
    await page.waitForFunction(() => document.getElementById('link').value === '');
    await page.evaluate(() => window.setProgress(5, '📺 已找到: 单集测试视频', '时长 3.001s · 清晰度 640x360', '', ''));
    await page.evaluate(() => window.chooseParts({ audio: false, folder: '/x', parts: [] }));
    assert.equal(await page.locator('#parts').isVisible(), false);
    assert.equal((await calls(page, 'downloadChoosingParts')).length, 1);
    assert.deepEqual(await calls(page, 'download'), []);
  });

  test('at 700x560 the dialog and its start button stay within the window', TIMEOUT, async () => {
    const many = { ...OFFER, parts: Array.from({ length: 40 }, (_, i) => ({ number: i + 1, title: '第' + (i + 1) + '集',
      duration: '60', link: LINK + '?p=' + (i + 1) })) };
    const { page } = await openWithParts({ viewport: { width: 700, height: 560 } });
    await offer(page, many);
    const box = await page.locator('#parts-start').boundingBox();
    assert.ok(box.y + box.height <= 560 && box.x + box.width <= 700, JSON.stringify(box));
  });
});

describe('the entries of a whole list', () => {
  // A favourites folder of 300: the listing names no titles, so the video's id stands in for the ones without.
  const entries = Array.from({ length: 300 }, (_, i) => ({
    number: i + 1, title: i % 2 === 0 ? '收藏视频 ' + (i + 1) : '', duration: '',
    link: 'https://www.bilibili.com/video/BV1Fav' + String(i + 1).padStart(6, '0')
  }));
  const LIST = { audio: false, folder: '/srv/收藏', parts: entries, list: { kind: '收藏夹', title: '我的收藏' } };

  async function offerList(page) {
    await page.evaluate((o) => window.chooseParts(o, 4), LIST);
    await page.getByRole('dialog', { name: '选择要下载的视频' }).waitFor();
  }

  function chosenNumbers(page) {
    return page.locator('#parts-items input:checked').evaluateAll((boxes) => boxes.map((box) =>
      Number(box.parentElement.querySelector('.part-number').textContent.slice(1))));
  }

  test('the list is named, each entry shown, and a filter, 反选 and a range choose among them', TIMEOUT, async () => {
    const { page } = await openWithParts();
    await offerList(page);
    assert.equal(await page.textContent('#parts-text'), '这个收藏夹“我的收藏”共有 300 个视频，每个选中的视频单独下载。');
    assert.equal(await page.locator('#parts-first').isVisible(), false);
    const titles = await page.locator('#parts-items .part-title').allTextContents();
    assert.deepEqual(titles.slice(0, 3), ['收藏视频 1', 'BV1Fav000002', '收藏视频 3']);
    assert.deepEqual((await page.locator('#parts-items .part-duration').allTextContents()).slice(0, 2), ['', '']);
    assert.equal(await page.textContent('#parts-start'), '下载所选 (300)');

    await page.fill('#parts-range', '3-5, 10');
    await page.click('#parts-range-pick');
    assert.deepEqual(await chosenNumbers(page), [3, 4, 5, 10]);
    // The filter narrows what 全选 and 反选 change.
    await page.fill('#parts-filter', '收藏视频 29');
    assert.deepEqual(await page.locator('#parts-items li:not([hidden]) .part-title').allTextContents(),
      ['收藏视频 29', '收藏视频 291', '收藏视频 293', '收藏视频 295', '收藏视频 297', '收藏视频 299']);
    await page.click('#parts-invert');
    assert.deepEqual(await chosenNumbers(page), [3, 4, 5, 10, 29, 291, 293, 295, 297, 299]);
    await page.fill('#parts-filter', '');
    await page.fill('#parts-range', '很多');
    await page.click('#parts-range-pick');
    assert.match(await page.textContent('#parts-msg'), /3-10/);
    assert.deepEqual(await chosenNumbers(page), [3, 4, 5, 10, 29, 291, 293, 295, 297, 299]);

    await page.click('#parts-start');
    const started = await waitForDownloads(page, 10);
    assert.deepEqual(started.map((args) => args[0]), [3, 4, 5, 10, 29, 291, 293, 295, 297, 299].map((n) => entries[n - 1].link));
    assert.match(await page.textContent('#link-msg'), /已开始下载 10 个视频/);
  });
});

describe('entries without a link of their own', () => {
  const VIDEO = 'https://www.bilibili.com/video/BV1St3inG4te';
  const PLAY_PAGE = 'https://www.bilibili.com/list/ml7001?bvid=BV1oNe4y1P7a';

  test('a branch starts as its item, a part with a link as a download; an unchosen entry starts unticked', TIMEOUT, async () => {
    const { page } = await openWithParts({ extra: ['downloadChoosingParts', 'downloadListItem'],
      answers: { downloadChoosingParts: { value: { ok: true, msg: 'started' } },
        downloadListItem: { value: { ok: true, msg: 'started', id: 7 } } } });
    await page.evaluate((o) => window.chooseParts(o), {
      audio: false, folder: '/srv/out', list: { kind: '收藏夹', title: '' },
      parts: [
        { number: 1, title: '需要登录的高清视频', duration: '', link: 'https://www.bilibili.com/video/BV1L0g1nOnLy', chosen: false },
        { number: 2, title: '单集测试视频', duration: '', link: PLAY_PAGE, item: 2 },
        { number: 3, title: '互动测试视频 - 结局', duration: '3', link: VIDEO, item: 2, chosen: false },
        { number: 4, title: '三集测试视频', duration: '', link: LINK }
      ]
    });
    await page.getByRole('dialog', { name: '选择要下载的视频' }).waitFor();
    const checked = await page.locator('#parts-items input').evaluateAll((boxes) => boxes.map((box) => box.checked));
    assert.deepEqual(checked, [false, true, false, true]);
    await partBox(page, '互动测试视频 - 结局').click();
    await page.getByRole('button', { name: '下载所选 (3)' }).click();
    await page.waitForFunction(() => window.__bridge.calls.filter((c) => c.name === 'downloadListItem').length >= 2);
    assert.deepEqual(await calls(page, 'downloadListItem'), [[PLAY_PAGE, 2, false, '/srv/out'], [VIDEO, 2, false, '/srv/out']]);
    assert.deepEqual(await waitForDownloads(page, 1), [[LINK, false, '/srv/out']]);
    assert.match(await page.textContent('#link-msg'), /已开始下载 3 个视频/);
  });

  test('an entry by its place that failed is retried as that entry', TIMEOUT, async () => {
    const { page } = await openWithParts({ extra: ['downloadChoosingParts', 'downloadListItem'],
      answers: { downloadListItem: { value: { ok: true, msg: 'started', id: 7 } } } });
    await page.evaluate((o) => window.chooseParts(o), { audio: false, folder: '/srv/out',
      parts: [{ number: 1, title: '', duration: '3', link: VIDEO, item: 2 }] });
    await page.getByRole('dialog', { name: '选择要下载的分集' }).waitFor();
    await page.getByRole('button', { name: '下载所选 (1)' }).click();
    await page.waitForFunction(() => window.__bridge.calls.some((c) => c.name === 'downloadListItem'));
    await report(page, [0, '❌ 下载失败', 'ERROR: HTTP Error 403: Forbidden', '', '', 7]);
    await page.evaluate(() => { window.__bridge.answers.downloadListItem = { value: { ok: true, msg: 'started', id: 8 } }; });
    await page.locator('#jobs button', { hasText: '重试' }).click();
    await page.waitForFunction(() => window.__bridge.calls.filter((c) => c.name === 'downloadListItem').length === 2);
    assert.deepEqual(await calls(page, 'downloadListItem'), [[VIDEO, 2, false, '/srv/out'], [VIDEO, 2, false, '/srv/out']]);
    assert.deepEqual(await calls(page, 'download'), []);
  });

  test('an entry without a title is named by its id', TIMEOUT, async () => {
    const { page } = await openWithParts();
    await page.evaluate((o) => window.chooseParts(o), { audio: false, folder: '/srv/out', list: { kind: '番剧', title: '' },
      parts: [{ number: 1, title: '', duration: '', link: 'https://www.bilibili.com/bangumi/play/ep480011' },
        { number: 2, title: '', duration: '', link: 'https://www.bilibili.com/audio/au90001' },
        { number: 3, title: '', duration: '', link: 'https://www.bilibili.com/video/BV1St3inG4te' }] });
    await page.getByRole('dialog', { name: '选择要下载的视频' }).waitFor();
    assert.deepEqual(await page.locator('#parts-items .part-title').allTextContents(), ['ep480011', 'au90001', 'BV1St3inG4te']);
  });

  test('an item the program refuses says so', TIMEOUT, async () => {
    const { page } = await openWithParts({ extra: ['downloadChoosingParts', 'downloadListItem'],
      answers: { downloadListItem: { value: { ok: false, msg: 'yt-dlp 正在更新，请等更新结束后再开始下载' } } } });
    await page.evaluate((o) => window.chooseParts(o), { audio: true, folder: '/srv/out',
      parts: [{ number: 1, title: '互动测试视频 - 开场', duration: '3', link: VIDEO, item: 1 },
        { number: 2, title: '互动测试视频 - 结局', duration: '3', link: VIDEO, item: 2 }] });
    await page.getByRole('dialog', { name: '选择要下载的分集' }).waitFor();
    await page.getByRole('button', { name: '下载所选 (2)' }).click();
    await page.waitForFunction(() => window.__bridge.calls.filter((c) => c.name === 'downloadListItem').length >= 2);
    assert.deepEqual(await calls(page, 'downloadListItem'), [[VIDEO, 1, true, '/srv/out'], [VIDEO, 2, true, '/srv/out']]);
    assert.deepEqual(await calls(page, 'download'), []);
    assert.equal(await page.textContent('#link-msg'), 'yt-dlp 正在更新，请等更新结束后再开始下载');
  });
});

describe('several links at once', () => {
  test('links pasted one per line stay apart in the field', TIMEOUT, async () => {
    const { page } = await openWithParts();
    await page.fill('#link', '看这些：');
    await page.evaluate(() => {
      const data = new DataTransfer();
      data.setData('text/plain', 'BV1tHr4e3P7a\r\nav170001\n\nhttps://space.bilibili.com/4000001/video\n');
      document.getElementById('link').dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    });
    assert.equal(await page.inputValue('#link'), '看这些：BV1tHr4e3P7a av170001 https://space.bilibili.com/4000001/video');
  });

  test('one link is passed exactly as typed', TIMEOUT, async () => {
    const { page } = await openWithParts();
    await page.fill('#link', '  BV1tHr4e3P7a  ');
    await page.press('#link', 'Enter');
    await page.waitForFunction(() => window.__bridge.calls.some((c) => c.name === 'downloadChoosingParts'));
    assert.deepEqual((await calls(page, 'downloadChoosingParts'))[0][0], '  BV1tHr4e3P7a  ');
  });
});
