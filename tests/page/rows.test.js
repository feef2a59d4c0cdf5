'use strict';
// One row per download job: reports with a job id (sixth argument), items with one (second),
// cancel, retry and remove, and the question asked when the window closes while jobs run.

const assert = require('node:assert/strict');
const { describe, test } = require('node:test');
const { browserSession, calls, setAnswer, release, item, report, shownFiles } = require('./harness');

const session = browserSession();
const TIMEOUT = { timeout: 60000 };

// What each row shows, top first.
function shownRows(page) {
  return page.evaluate(() => [...document.querySelectorAll('#jobs > .job')].map((li) => {
    const text = (s) => li.querySelector(s).textContent;
    const visible = [...li.querySelectorAll('.job-actions button')].filter((b) => !b.hidden).map((b) => b.textContent);
    return { name: text('.job-name'), meta: text('.job-meta'), pct: text('.pct'), phase: text('.phase'),
             detail: text('.detail'), error: li.classList.contains('is-error'), buttons: visible };
  }));
}

// Starts a download through the page's own field, as a person would.
async function start(page, input, { audio = false, folder } = {}) {
  if (folder !== undefined) await page.fill('#folder', folder);
  if (audio) await page.check('#mode-audio');
  else await page.check('#mode-video');
  await page.fill('#link', input);
  await page.press('#link', 'Enter');
  await page.waitForFunction(() => document.getElementById('link').value === '');
}

function started(id) {
  return { value: { ok: true, msg: 'started', id } };
}

describe('download rows', () => {
  test('interleaved reports of three jobs each land in their own row, newest on top', TIMEOUT, async () => {
    const { page } = await session.open();
    for (const [id, input] of [[1, 'BV1aa411c7mD'], [2, 'av170001'], [3, 'https://www.example.com/video/BV1cc']]) {
      await setAnswer(page, 'download', started(id));
      await start(page, input);
    }
    const reports = [
      [2, '🔍 正在解析视频信息…', '调用 yt-dlp 获取元数据', '', '', 1],
      [5, '📺 已找到: 城市夜景', '时长 213s · 清晰度 1920x1080', '', '', 2],
      [40, '⬇ 下载视频 [视频流]', '3.5MiB / 8.7MiB', '1.2MiB/s', '00:04', 3],
      [5, '📺 已找到: 山间晨雾', '时长 3725.4s · 清晰度 3840x2160', '', '', 1],
      [62.5, '⬇ 下载视频 [音频流]', '1MiB / 2MiB', '800KiB/s', '00:02', 2],
      [41, '⬇ 下载视频 [视频流]', '3.6MiB / 8.7MiB', '1.3MiB/s', '00:03', 3]
    ];
    for (const args of reports.slice(0, -1)) await page.evaluate((a) => window.setProgress(...a), args);
    await report(page, reports[reports.length - 1]);
    const rows = await shownRows(page);
    assert.deepEqual(rows.map((r) => [r.name, r.meta, r.pct, r.phase]), [
      ['https://www.example.com/video/BV1cc', '', '41%', '⬇ 下载视频 [视频流]'],
      ['城市夜景', '3:33 · 1920x1080', '62.5%', '⬇ 下载视频 [音频流]'],
      ['山间晨雾', '1:02:05 · 3840x2160', '5%', '📺 已找到: 山间晨雾']
    ]);
    assert.deepEqual(rows.map((r) => r.buttons), [['取消'], ['取消'], ['取消']]);
    const bars = await page.getByRole('progressbar', { name: '城市夜景' }).getAttribute('aria-valuenow');
    assert.equal(bars, '62.5');
  });

  test('a report that arrives before the answer to download makes the row, the answer names it', TIMEOUT, async () => {
    const { page } = await session.open({ answers: { download: { hold: true } } });
    await page.fill('#link', 'BV1xx411c7mD');
    await page.press('#link', 'Enter');
    await report(page, [2, '🔍 正在解析视频信息…', '', '', '', 7]);
    assert.deepEqual((await shownRows(page)).map((r) => r.name), ['下载 #7']);
    await release(page, 'download', started(7));
    await page.waitForFunction(() => document.querySelector('#jobs .job-name').textContent === 'BV1xx411c7mD');
    assert.equal((await shownRows(page)).length, 1);
  });

  test('a finished row leaves the active list and its item is listed', TIMEOUT, async () => {
    const { page } = await session.open();
    await setAnswer(page, 'download', started(4));
    await start(page, 'BV1done');
    await report(page, [98, '✅ 验证文件…', '检查下载结果', '', '', 4]);
    assert.equal((await shownRows(page)).length, 1);
    await page.evaluate(([i]) => {
      window.setProgress(100, '✅ 下载完成', 'a.mp4 · 12.3 MB', '', '', 4);
      window.addItem(i, 4);
    }, [item('a.mp4')]);
    assert.deepEqual(await shownRows(page), []);
    assert.deepEqual(await shownFiles(page), ['a.mp4']);
    assert.equal(await page.isVisible('#jobs'), false);
    assert.equal(await page.textContent('#jobs-status'), '下载完成：BV1done');
  });

  test('a failed row stays with its error; retry starts the same input, mode and folder as a new job', TIMEOUT, async () => {
    const { page } = await session.open();
    await setAnswer(page, 'download', started(1));
    await start(page, '  BV1fail  ', { audio: true, folder: '/srv/音乐' });
    await report(page, [0, '❌ 下载失败', 'ERROR: HTTP Error 403: Forbidden', '', '', 1]);
    let rows = await shownRows(page);
    assert.deepEqual(rows.map((r) => [r.name, r.phase, r.detail, r.error, r.buttons]),
      [['BV1fail', '❌ 下载失败', 'ERROR: HTTP Error 403: Forbidden', true, ['重试', '移除']]]);
    assert.equal(await page.textContent('#announce'), 'BV1fail：❌ 下载失败：ERROR: HTTP Error 403: Forbidden');

    await setAnswer(page, 'download', started(2));
    await page.getByRole('button', { name: '重试：BV1fail' }).click();
    await page.waitForFunction(() => document.querySelectorAll('#jobs .job').length === 1 &&
      !document.querySelector('#jobs .job').classList.contains('is-error'));
    const downloads = await calls(page, 'download');
    assert.deepEqual(downloads, [['  BV1fail  ', true, '/srv/音乐'], ['  BV1fail  ', true, '/srv/音乐']]);
    await report(page, [30, '🎵 下载音频', '', '', '', 2]);
    rows = await shownRows(page);
    assert.deepEqual(rows.map((r) => [r.name, r.pct, r.buttons]), [['BV1fail', '30%', ['取消']]]);
  });

  test('a retry the program refuses keeps the row and shows why', TIMEOUT, async () => {
    const { page } = await session.open();
    await setAnswer(page, 'download', started(1));
    await start(page, 'BV1x');
    await report(page, [0, '❌ 异常', 'boom', '', '', 1]);
    await setAnswer(page, 'download', { value: { ok: false, msg: '无法识别的视频标识: BV1x' } });
    await page.getByRole('button', { name: '重试：BV1x' }).click();
    await page.waitForFunction(() => document.querySelector('#jobs .detail').textContent.startsWith('无法识别'));
    assert.equal((await shownRows(page)).length, 1);
  });

  test('remove takes a failed row away by keyboard and focus moves on', TIMEOUT, async () => {
    const { page } = await session.open();
    for (const id of [1, 2]) await report(page, [0, '❌ 解析失败', 'ERROR ' + id, '', '', id]);
    await page.getByRole('button', { name: '移除：下载 #2' }).focus();
    await page.keyboard.press('Enter');
    assert.deepEqual((await shownRows(page)).map((r) => r.name), ['下载 #1']);
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), '移除：下载 #1');
    await page.keyboard.press('Enter');
    assert.deepEqual(await shownRows(page), []);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'link');
  });

  test('cancel asks for that job; its cancel report ends the row', TIMEOUT, async () => {
    const { page } = await session.open({ answers: { cancel: { value: true } } });
    for (const id of [5, 6]) await report(page, [20, '⬇ 下载视频', '', '', '', id]);
    await page.getByRole('button', { name: '取消下载：下载 #5' }).click();
    assert.deepEqual(await calls(page, 'cancel'), [[5]]);
    await report(page, [0, '⏹ 已取消', '', '', '', 5]);
    assert.deepEqual((await shownRows(page)).map((r) => r.name), ['下载 #6']);
    assert.equal(await page.textContent('#jobs-status'), '已取消：下载 #5');
    await report(page, [21, '⬇ 下载视频', '', '', '', 6]);
    assert.equal((await shownRows(page))[0].pct, '21%');
  });

  test('a queued job waits in its row with its typed link and cancel; its start and its cancel take it on', TIMEOUT, async () => {
    const { page } = await session.open({ answers: { cancel: { value: true }, download: started(8) } });
    await start(page, 'BV1queued');
    await report(page, [0, '⏳ 排队中', '等待其他下载完成后开始', '', '', 8, { stage: 'queued' }]);
    await report(page, [0, '⏳ 排队中', '等待其他下载完成后开始', '', '', 9, { stage: 'queued' }]);
    const rows = await shownRows(page);
    assert.deepEqual(rows.map((r) => [r.name, r.phase, r.error, r.buttons]), [
      ['下载 #9', '⏳ 排队中', false, ['取消']],
      ['BV1queued', '⏳ 排队中', false, ['取消']]]);
    await page.getByRole('button', { name: '取消下载：下载 #9' }).click();
    assert.deepEqual(await calls(page, 'cancel'), [[9]]);
    await report(page, [0, '⏹ 已取消', '', '', '', 9, { stage: 'cancelled' }]);
    await report(page, [2, '🔍 正在解析视频信息…', '调用 yt-dlp 获取元数据', '', '', 8, { stage: 'probing' }]);
    assert.deepEqual((await shownRows(page)).map((r) => [r.name, r.phase]), [['BV1queued', '🔍 正在解析视频信息…']]);
  });

  test('a state sent after the id decides the row, whatever the wording; an unknown one leaves it to the words', TIMEOUT, async () => {
    const { page } = await session.open();
    for (const id of [1, 2, 3, 4]) await report(page, [2, 'probing', '', '', '', id, { stage: 'probing' }]);
    await report(page, [5, 'found', '', '', '', 1, { stage: 'found', title: '城市夜景', duration: 213, resolution: '1920x1080' }]);
    await report(page, [5, 'found', '', '', '', 2, { stage: 'found', title: '无时长', resolution: '' }]);
    // Reaching 100 before the end is not the end; only the state says done.
    await report(page, [100, 'merging', '', '', '', 1, { stage: 'postprocessing', title: '城市夜景' }]);
    await report(page, [0, 'stopped', '', '', '', 3, { stage: 'cancelled' }]);
    await report(page, [0, 'no luck', 'ERROR: HTTP Error 403: Forbidden', '', '', 4, { stage: 'failed', failure: 'download' }]);
    await report(page, [0, '❌ 下载失败', 'ERROR: x', '', '', 2, { stage: 'a later stage' }]);
    const rows = await shownRows(page);
    assert.deepEqual(rows.map((r) => [r.name, r.meta, r.error, r.buttons]), [
      // Rows made by reports alone know no input to retry.
      ['下载 #4', '', true, ['移除']],
      ['无时长', '', true, ['移除']],
      ['城市夜景', '3:33 · 1920x1080', false, ['取消']]]);
    await report(page, [100, 'all good', 'a.mp4', '', '', 1, { stage: 'done', title: '城市夜景' }]);
    assert.deepEqual((await shownRows(page)).map((r) => r.name), ['下载 #4', '无时长']);
  });

  test('a job whose row has left stays gone: a late answer or report brings no row back', TIMEOUT, async () => {
    const { page } = await session.open({ answers: { download: { hold: true } } });
    await page.fill('#link', 'BV1fast');
    await page.press('#link', 'Enter');
    await report(page, [100, '✅ 下载完成', 'a.mp4', '', '', 3]);
    await release(page, 'download', started(3));
    await page.waitForFunction(() => document.getElementById('link').value === '');
    await report(page, [50, '⬇ 下载视频', '', '', '', 3]);
    assert.deepEqual(await shownRows(page), []);
  });

  test('without a cancel operation the row offers no cancel', TIMEOUT, async () => {
    const { page } = await session.open({ omit: ['cancel'] });
    await report(page, [20, '⬇ 下载视频', '', '', '', 1]);
    assert.deepEqual((await shownRows(page))[0].buttons, []);
  });

  test('calls without an id drive the one shared panel and leave the rows alone', TIMEOUT, async () => {
    const { page } = await session.open();
    await report(page, [20, '⬇ 下载视频', '行', '', '', 1]);
    assert.equal(await page.isVisible('#phase'), false, 'the shared panel steps aside while only rows show');
    await report(page, [47.25, '⬇️ 正在下载视频流', '旧式', '3.21MiB/s', '00:12']);
    await page.evaluate((i) => window.addItem(i), item('old.mp4'));
    assert.deepEqual([await page.textContent('#pct'), await page.textContent('#detail'), await page.isVisible('#phase')],
      ['47.3%', '旧式', true]);
    assert.deepEqual((await shownRows(page)).map((r) => [r.pct, r.detail]), [['20%', '行']]);
    assert.deepEqual(await shownFiles(page), ['old.mp4']);
  });
});

describe('closing while downloads run', () => {
  test('the question is answered by keyboard: stay, then stop and quit', TIMEOUT, async () => {
    const { page } = await session.open();
    assert.equal(await page.evaluate(() => window.confirmClose(2)), true);
    const dialog = page.getByRole('dialog', { name: '还有 2 个下载正在进行' });
    assert.equal(await dialog.isVisible(), true);
    assert.equal(await page.evaluate(() => document.activeElement.textContent), '继续下载');
    await page.keyboard.press('Enter');
    assert.equal(await dialog.isVisible(), false);
    assert.deepEqual(await calls(page, 'quit'), []);

    await page.evaluate(() => window.confirmClose(3));
    await page.keyboard.press('Escape');
    assert.equal(await page.isVisible('#close-confirm'), false, 'Escape keeps downloading');

    await page.evaluate(() => window.confirmClose(1));
    assert.equal(await page.textContent('#close-title'), '还有 1 个下载正在进行');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.textContent), '停止并退出');
    await page.keyboard.press('Enter');
    assert.deepEqual(await calls(page, 'quit'), [[]]);
  });

  test('a quit the program lacks closes the question and says so', TIMEOUT, async () => {
    const { page } = await session.open({ omit: ['quit'] });
    await page.evaluate(() => window.confirmClose(1));
    await page.click('#close-quit');
    await page.waitForFunction(() => !document.getElementById('close-confirm').open);
    assert.match(await page.textContent('#announce'), /^无法退出：/);
  });
});

describe('rows in light and dark', () => {
  for (const colorScheme of ['light', 'dark']) {
    test(colorScheme + ': a failed row and a running row fit at the minimum size', TIMEOUT, async () => {
      const { page } = await session.open({ colorScheme, viewport: { width: 700, height: 560 } });
      await report(page, [0, '❌ 下载失败', 'ERROR: ' + 'x'.repeat(300), '', '', 1]);
      await report(page, [30, '⬇ 下载视频 ' + '长'.repeat(120), '', '1MiB/s', '00:09', 2]);
      const sizes = await page.evaluate(() => ({
        page: document.documentElement.scrollWidth,
        view: document.documentElement.clientWidth,
        list: document.querySelector('.card.list').getBoundingClientRect().height,
        errorText: getComputedStyle(document.querySelector('.job.is-error .phase')).color,
        normalText: getComputedStyle(document.querySelector('.job:not(.is-error) .phase')).color
      }));
      assert.ok(sizes.page <= sizes.view, JSON.stringify(sizes));
      assert.ok(sizes.list >= 140, 'the finished list keeps room: ' + JSON.stringify(sizes));
      assert.notEqual(sizes.errorText, sizes.normalText);
    });
  }
});
