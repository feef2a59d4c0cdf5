'use strict';
// Progress reports as the native side delivers them: calls of the global setProgress.

const assert = require('node:assert/strict');
const { describe, test } = require('node:test');
const { browserSession, report } = require('./harness');

const session = browserSession();
const TIMEOUT = { timeout: 30000 };

// What a person sees in the panel, with the bar's drawn share of its track in per cent
// (drawn widths snap to device pixels, so comparisons allow half a per cent).
function panel(page) {
  return page.evaluate(() => {
    const $ = (id) => document.getElementById(id);
    const shown = (id) => ($(id).hidden ? null : $(id).textContent);
    const track = $('bar').getBoundingClientRect().width;
    return {
      barShare: Math.round(($('bar-fill').getBoundingClientRect().width / track) * 1000) / 10,
      valueNow: $('bar').getAttribute('aria-valuenow'),
      pct: $('pct').textContent,
      phase: $('phase').textContent,
      detail: $('detail').textContent,
      speed: shown('speed'),
      eta: shown('eta'),
      error: $('progress').classList.contains('is-error'),
      done: $('progress').classList.contains('is-done')
    };
  });
}

describe('progress panel', () => {
  const cases = [
    { args: [2, '🔍 正在解析视频信息…', '调用 yt-dlp 获取元数据', '', ''],
      expect: { barShare: 2, valueNow: '2', pct: '2%', phase: '🔍 正在解析视频信息…', detail: '调用 yt-dlp 获取元数据', speed: null, eta: null, error: false, done: false } },
    { args: [47.25, '⬇️ 正在下载视频流', '【4K】城市夜景', '3.21MiB/s', '00:12'],
      expect: { barShare: 47.3, valueNow: '47.25', pct: '47.3%', phase: '⬇️ 正在下载视频流', detail: '【4K】城市夜景', speed: '速度 3.21MiB/s', eta: '剩余 00:12', error: false, done: false } },
    { args: [96, '🔧 正在合并音视频', '', '', '00:01'],
      expect: { barShare: 96, valueNow: '96', pct: '96%', phase: '🔧 正在合并音视频', detail: '', speed: null, eta: '剩余 00:01', error: false, done: false } },
    { args: [100, '✅ 下载完成', 'a.mp4', '', ''],
      expect: { barShare: 100, valueNow: '100', pct: '100%', phase: '✅ 下载完成', detail: 'a.mp4', speed: null, eta: null, error: false, done: true } },
    { args: [130.5, '超出范围', '', '', ''],
      expect: { barShare: 100, valueNow: '100', pct: '130.5%', phase: '超出范围', detail: '', speed: null, eta: null, error: false, done: true } },
    { args: [-4, '低于范围', '', '1KiB/s', ''],
      expect: { barShare: 0, valueNow: '0', pct: '-4%', phase: '低于范围', detail: '', speed: '速度 1KiB/s', eta: null, error: false, done: false } },
    { args: [0, '❌ 解析失败', 'ERROR: Unsupported URL: http://127.0.0.1/x', '', ''],
      expect: { barShare: 0, valueNow: '0', pct: '0%', phase: '❌ 解析失败', detail: 'ERROR: Unsupported URL: http://127.0.0.1/x', speed: null, eta: null, error: true, done: false } },
    { args: [100, '❌ 未找到下载的文件', '', '', ''],
      expect: { barShare: 100, valueNow: '100', pct: '100%', phase: '❌ 未找到下载的文件', detail: '', speed: null, eta: null, error: true, done: false } }
  ];

  test('shows each report: bar, percentage, phase, detail, speed, time left', TIMEOUT, async () => {
    const { page } = await session.open();
    for (const c of cases) {
      await report(page, c.args);
      const { barShare, ...shown } = await panel(page);
      const { barShare: expectedShare, ...expected } = c.expect;
      assert.ok(Math.abs(barShare - expectedShare) <= 0.5, JSON.stringify(c.args) + ' drew ' + barShare + '%');
      assert.deepEqual(shown, expected, JSON.stringify(c.args));
    }
  });

  test('an error report is shown as an error and announced', TIMEOUT, async () => {
    const { page } = await session.open();
    const normalColour = await page.$eval('#phase', (e) => getComputedStyle(e).color);
    await report(page, [0, '❌ 下载失败', 'ERROR: HTTP Error 404: Not Found', '', '']);
    const errorColour = await page.$eval('#phase', (e) => getComputedStyle(e).color);
    assert.notEqual(errorColour, normalColour);
    assert.equal(await page.textContent('#announce'), '❌ 下载失败：ERROR: HTTP Error 404: Not Found');
    assert.equal(await page.getAttribute('#announce', 'role'), 'alert');
    assert.equal(await page.locator('#phase').isVisible(), true);
  });

  test('a phase that only mentions ❌ later is not an error', TIMEOUT, async () => {
    const { page } = await session.open();
    await report(page, [50, '⬇️ 标题里有❌', '', '', '']);
    assert.equal((await panel(page)).error, false);
  });

  test('reports of jobs running at once interleave in the one panel', TIMEOUT, async () => {
    const { page } = await session.open();
    const sequence = [
      [[30, '⬇️ 正在下载', '甲.mp4', '1MiB/s', '00:40'], { pct: '30%', detail: '甲.mp4', error: false }],
      [[60, '⬇️ 正在下载', '乙.mp4', '2MiB/s', '00:05'], { pct: '60%', detail: '乙.mp4', error: false }],
      [[0, '❌ 下载失败', '乙: ERROR', '', ''], { pct: '0%', detail: '乙: ERROR', error: true }],
      [[31, '⬇️ 正在下载', '甲.mp4', '1MiB/s', '00:39'], { pct: '31%', detail: '甲.mp4', error: false }]
    ];
    for (const [args, expected] of sequence) {
      await report(page, args);
      const { pct, detail, error } = await panel(page);
      assert.deepEqual({ pct, detail, error }, expected);
    }
  });

  test('a burst of reports: the panel ends on the last one, an error inside it is announced', TIMEOUT, async () => {
    const { page } = await session.open();
    const drawsDuringBurst = await page.evaluate(() => new Promise((settled) => {
      let draws = 0;
      const watcher = new MutationObserver(() => draws++);
      watcher.observe(document.getElementById('pct'), { childList: true, characterData: true, subtree: true });
      const started = performance.now();
      let announced = false;
      const tick = () => {
        const elapsed = performance.now() - started;
        if (elapsed >= 1000) {
          window.setProgress(100, '⬇️ 正在下载', '最后一段', '1MiB/s', '00:00');
          setTimeout(() => requestAnimationFrame(() => settled(draws)), 100);
          return;
        }
        if (elapsed >= 300 && !announced) {
          announced = true;
          window.setProgress(0, '❌ 下载失败', '丙: ERROR', '', '');
        }
        window.setProgress(elapsed / 10, '⬇️ 正在下载', '第 ' + Math.floor(elapsed) + ' 毫秒', '1MiB/s', '00:01');
        setTimeout(tick, 0);
      };
      tick();
    }));
    const shown = await panel(page);
    assert.deepEqual([shown.pct, shown.detail, shown.error], ['100%', '最后一段', false]);
    assert.equal(await page.textContent('#announce'), '❌ 下载失败：丙: ERROR');
    // About a second of reports is drawn a handful of times, not once per report.
    assert.ok(drawsDuringBurst >= 2 && drawsDuringBurst <= 15, 'panel redrawn ' + drawsDuringBurst + ' times');
  });

  test('a report with only some arguments shows empty texts', TIMEOUT, async () => {
    const { page } = await session.open();
    await report(page, [5, '📥 开始下载', 'x', 'fast', '00:01']);
    await report(page, [6, '📥 继续']);
    const shown = await panel(page);
    assert.deepEqual([shown.pct, shown.phase, shown.detail, shown.speed, shown.eta], ['6%', '📥 继续', '', null, null]);
  });

  test('a long title wraps inside the panel and keeps the page width', TIMEOUT, async () => {
    const { page } = await session.open({ viewport: { width: 700, height: 560 } });
    await report(page, [10, '⬇️ ' + '长'.repeat(200), 'https://example.invalid/' + 'x'.repeat(400), '1MiB/s', '00:01']);
    const widths = await page.evaluate(() => ({
      page: document.documentElement.scrollWidth,
      view: document.documentElement.clientWidth,
      panel: document.getElementById('progress').getBoundingClientRect().right
    }));
    assert.ok(widths.page <= widths.view, JSON.stringify(widths));
    assert.ok(widths.panel <= widths.view, JSON.stringify(widths));
  });
});
