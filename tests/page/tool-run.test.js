'use strict';
// Runs of Velmo's own yt-dlp as the page shows them: started from the banner or the
// settings dialog (updateTool, rollbackTool, installToolFromFile) or by the program on its
// own, reported with toolInstallProgress and toolInstallEnd, followed by the toolUpdateEnd
// the program still sends for older pages; and fetching ffmpeg (installFfmpeg, or after
// yt-dlp from the banner's button), whose records name the tool and get no toolUpdateEnd.
// The banner and the dialog show the same run.

const assert = require('node:assert/strict');
const { describe, test } = require('node:test');
const { TOOL_OPERATIONS, browserSession, calls, release, setAnswer } = require('./harness');

const session = browserSession();
const TIMEOUT = { timeout: 30000 };

function tools({ version = '2026.08.19', ageDays = 30, source = 'managed', previous = '2026.07.01' } = {}) {
  return {
    ytdlp: { path: source === 'managed' ? '/home/u/.local/share/velmo/yt-dlp/versions/' + version + '/yt-dlp' : '/usr/bin/yt-dlp',
             version, released: version.replaceAll('.', '-'), ageDays: version === '' ? null : ageDays,
             error: version === '' ? '找不到 yt-dlp' : '', source, previous },
    ffmpeg: { path: '/usr/bin/ffmpeg', version: '5.1.9', error: '' }
  };
}
const OLD_SYSTEM = tools({ version: '2023.03.04', ageDays: 1017, source: 'system', previous: '' });

async function openWith(record, options = {}) {
  const { page } = await session.open({ extra: TOOL_OPERATIONS, ...options });
  await page.evaluate((r) => window.setTools(r), record);
  return page;
}

// The banner's view of the run, whether the dialog's shows the same, and the buttons that start runs.
function runShown(page) {
  return page.evaluate(() => {
    const view = (id) => {
      const root = document.getElementById(id);
      const summary = root.querySelector('.tool-run-summary');
      const meter = root.querySelector('.tool-run-meter');
      const bar = meter.querySelector('progress');
      const detail = root.querySelector('.tool-run-detail');
      return {
        summary: summary.hidden ? null : summary.textContent + ' [' + summary.dataset.kind + ']',
        bar: meter.hidden ? null : (bar.position === -1 ? '不定' : bar.value + '/' + bar.max) + ' ' + meter.querySelector('.tool-run-amount').textContent,
        detail: detail.hidden ? null : detail.textContent
      };
    };
    const banner = view('tools-update-status');
    const buttons = ['tools-update', 'tools-ffmpeg', 'settings-tool-update', 'settings-tool-rollback', 'settings-tool-file']
      .map((id) => document.getElementById(id)).filter((b) => !b.hidden);
    return {
      ...banner,
      same: JSON.stringify(view('settings-tool-status')) === JSON.stringify(banner),
      banner: !document.getElementById('tools-banner').hidden && !document.getElementById('tools-update-area').hidden,
      buttons: buttons.every((b) => b.disabled) ? 'disabled' : buttons.every((b) => !b.disabled) ? 'enabled' : 'mixed'
    };
  });
}

describe('an install in progress', () => {
  const reports = [
    { report: { phase: '正在下载 yt-dlp…', received: 1258291, total: 3145728 },
      expect: { summary: '正在下载 yt-dlp… [busy]', bar: '1258291/3145728 1.2 MB / 3.0 MB' } },
    { report: { phase: '', received: 3145728, total: 3145728 },
      expect: { summary: '正在下载 yt-dlp… [busy]', bar: '3145728/3145728 3.0 MB / 3.0 MB' } },
    { report: { phase: '正在下载 SHA2-256SUMS…', received: 524288, total: null },
      expect: { summary: '正在下载 SHA2-256SUMS… [busy]', bar: '不定 512 KB' } },
    { report: { phase: '正在核对签名…', received: 0, total: null },
      expect: { summary: '正在核对签名… [busy]', bar: '不定 ' } },
    { report: { phase: '正在下载 yt-dlp…', received: 2048, total: 0 },
      expect: { summary: '正在下载 yt-dlp… [busy]', bar: '不定 2 KB' } }
  ];

  test('each report shows its phase and bar, known total or not, in the banner and the dialog alike', TIMEOUT, async () => {
    const page = await openWith(OLD_SYSTEM);
    await page.click('#tools-update');
    assert.deepEqual(await calls(page, 'updateTool'), [[]]);
    assert.deepEqual(await runShown(page),
      { summary: '正在更新 yt-dlp… [busy]', bar: null, detail: null, same: true, banner: true, buttons: 'disabled' });
    for (const { report, expect } of reports) {
      await page.evaluate((r) => window.toolInstallProgress({ ...r, automatic: false }), report);
      assert.deepEqual(await runShown(page), { ...expect, detail: null, same: true, banner: true, buttons: 'disabled' },
        JSON.stringify(report));
    }
    await page.click('#tools-update', { force: true });
    assert.equal((await calls(page, 'updateTool')).length, 1, 'one run at a time');
  });

  for (const colorScheme of ['light', 'dark']) {
    test('a running install fits 700×560 in the ' + colorScheme + ' scheme', TIMEOUT, async () => {
      const page = await openWith(OLD_SYSTEM, { viewport: { width: 700, height: 560 }, colorScheme });
      await page.click('#tools-update');
      await page.evaluate(() => window.toolInstallProgress({ phase: '正在下载 yt-dlp…', received: 1258291, total: 3145728, automatic: false }));
      const fit = await page.evaluate(() => {
        const box = (selector) => document.querySelector(selector).getBoundingClientRect();
        const summary = getComputedStyle(document.querySelector('#tools-update-status .tool-run-summary'));
        return { scrollWidth: document.documentElement.scrollWidth, bar: box('#tools-update-status progress').right,
                 amount: box('#tools-update-status .tool-run-amount').right, link: box('#link').bottom,
                 colors: [summary.color, getComputedStyle(document.getElementById('tools-banner')).backgroundColor] };
      });
      assert.ok(fit.scrollWidth <= 700 && fit.amount <= 700 && fit.bar <= 700, JSON.stringify(fit));
      assert.ok(fit.link <= 560, 'the link field stays in view: ' + JSON.stringify(fit));
      assert.notEqual(fit.colors[0], fit.colors[1]);
    });
  }
});

describe('how a run ends', () => {
  // The program's own words for each ending; then toolUpdateEnd as an older page expects it.
  const endings = [
    { status: 'installed', version: '2026.08.19', message: 'yt-dlp 已更新到 2026.08.19', detail: '', kind: 'ok' },
    { status: 'up_to_date', version: '2026.08.19', message: 'yt-dlp 2026.08.19 已经是最新版本', detail: '', kind: 'ok' },
    { status: 'rolled_back', version: '2023.03.04', message: '新版本无法运行，仍在使用 yt-dlp 2023.03.04', detail: 'yt-dlp --version: 退出码 1', kind: 'ok' },
    { status: 'refused', version: '2023.03.04', message: '下载的文件签名不符，没有安装', detail: 'BAD signature from "yt-dlp <maintainers@yt-dlp.org>"', kind: 'error' },
    { status: 'failed', version: '2023.03.04', message: '无法连接到 yt-dlp 的发布网站：请检查网络或代理后再试', detail: 'Could not resolve host: github.com', kind: 'error' }
  ];

  test('a run started here ends with the program\'s summary, which the following toolUpdateEnd leaves', TIMEOUT, async () => {
    const page = await openWith(OLD_SYSTEM);
    for (const e of endings) {
      await page.click('#tools-update');
      await page.evaluate((end) => {
        window.toolInstallProgress({ phase: '正在下载 yt-dlp…', received: 10, total: 100, automatic: false });
        window.toolUpdate('正在下载 yt-dlp…');
        window.toolInstallEnd({ ...end, automatic: false });
        const succeeded = end.kind === 'ok';
        window.toolUpdateEnd(succeeded ? 0 : 1, succeeded ? '' : end.message);
      }, e);
      assert.deepEqual(await runShown(page), { summary: e.message + ' [' + e.kind + ']', bar: null,
        detail: e.detail === '' ? null : e.detail, same: true, banner: true, buttons: 'enabled' }, e.status);
      assert.equal(await page.textContent('#tools-update-log'), '正在下载 yt-dlp…', 'the log holds this run\'s lines');
    }
    // An ending without words still says something.
    await page.click('#tools-update');
    await page.evaluate(() => window.toolInstallEnd({ status: 'installed', version: '2026.08.19', message: '', detail: '', automatic: false }));
    assert.equal((await runShown(page)).summary, 'yt-dlp 2026.08.19 可以使用 [ok]');
  });

  const NEW_MANAGED = tools({ version: '2026.09.02', ageDays: 0, previous: '2026.08.19' });
  const automatic = [
    { name: 'up to date', before: tools(), after: tools(), status: 'up_to_date', message: 'yt-dlp 2026.08.19 已经是最新版本', detail: '',
      shown: null, later: null, bannerLater: false },
    { name: 'installed over an old one', before: OLD_SYSTEM, after: NEW_MANAGED, status: 'installed', message: 'yt-dlp 已自动更新到 2026.09.02',
      detail: '', shown: 'yt-dlp 已自动更新到 2026.09.02 [ok]', later: null, bannerLater: false },
    { name: 'failed while the copy in use is fine', before: tools(), after: tools(), status: 'failed',
      message: '无法连接到 yt-dlp 的发布网站：请检查网络或代理后再试', detail: 'Connection timed out',
      shown: '无法连接到 yt-dlp 的发布网站：请检查网络或代理后再试 [error]', later: null, bannerLater: false },
    { name: 'failed to replace an old one', before: OLD_SYSTEM, after: OLD_SYSTEM, status: 'failed',
      message: '无法连接到 yt-dlp 的发布网站：请检查网络或代理后再试', detail: 'Connection timed out',
      shown: '无法连接到 yt-dlp 的发布网站：请检查网络或代理后再试 [error]',
      later: '无法连接到 yt-dlp 的发布网站：请检查网络或代理后再试 [error]', bannerLater: true }
  ];

  test('a run the program starts on its own shows while it runs; only news is left after it, for a while', TIMEOUT, async () => {
    for (const a of automatic) {
      const page = await openWith(a.before);
      await page.clock.install();
      const noticed = a.before === OLD_SYSTEM;
      assert.equal((await runShown(page)).banner, noticed, a.name + ': before the run');
      await page.evaluate(() => window.toolInstallProgress({ phase: '正在下载 yt-dlp…', received: 0, total: 3145728, automatic: true }));
      assert.deepEqual(await runShown(page), { summary: '正在下载 yt-dlp… [busy]', bar: '0/3145728 0 KB / 3.0 MB', detail: null,
        same: true, banner: true, buttons: 'disabled' }, a.name);
      assert.equal(await page.isHidden('#tools-update'), !noticed, a.name + ': a button only beside a notice');
      await page.evaluate(([end, after]) => {
        window.toolInstallEnd({ ...end, version: '2026.09.02', automatic: true });
        window.setTools(after);
      }, [{ status: a.status, message: a.message, detail: a.detail }, a.after]);
      const ended = await runShown(page);
      assert.deepEqual({ summary: ended.summary, detail: ended.detail, buttons: ended.buttons },
        { summary: a.shown, detail: a.detail === '' ? null : a.detail, buttons: 'enabled' }, a.name);
      await page.clock.runFor(10000);
      const later = await runShown(page);
      assert.deepEqual({ summary: later.summary, banner: later.banner }, { summary: a.later, banner: a.bannerLater }, a.name + ': a while later');
    }
  });
});

describe('the rest of the yt-dlp buttons', () => {
  const visibility = [
    { name: 'a kept older copy', record: tools(), omit: [],
      expect: { inUse: '正在使用 yt-dlp 2026.08.19 · Velmo 管理', rollback: '用回上一版 2026.07.01', update: true, file: true } },
    { name: 'no older copy', record: tools({ previous: '' }), omit: [],
      expect: { inUse: '正在使用 yt-dlp 2026.08.19 · Velmo 管理', rollback: null, update: true, file: true } },
    { name: 'the one found on the computer', record: OLD_SYSTEM, omit: [],
      expect: { inUse: '正在使用 yt-dlp 2023.03.04 · 系统', rollback: null, update: true, file: true } },
    { name: 'none at all', record: tools({ version: '', source: 'system', previous: '' }), omit: [],
      expect: { inUse: '找不到可用的 yt-dlp', rollback: null, update: true, file: true } },
    { name: 'a program that cannot go back', record: tools(), omit: ['rollbackTool'],
      expect: { inUse: '正在使用 yt-dlp 2026.08.19 · Velmo 管理', rollback: null, update: true, file: true } },
    { name: 'a program that installs no files', record: tools(), omit: ['installToolFromFile', 'updateTool'],
      expect: { inUse: '正在使用 yt-dlp 2026.08.19 · Velmo 管理', rollback: '用回上一版 2026.07.01', update: false, file: false } }
  ];

  test('the dialog offers each operation the program has, and going back only to a kept version', TIMEOUT, async () => {
    for (const c of visibility) {
      const page = await openWith(c.record, { omit: c.omit });
      await page.click('#settings-open');
      const shown = await page.evaluate(() => {
        const $ = (id) => document.getElementById(id);
        return { inUse: $('settings-tool-in-use').textContent,
                 rollback: $('settings-tool-rollback').hidden ? null : $('settings-tool-rollback').textContent,
                 update: !$('settings-tool-update').hidden, file: !$('settings-tool-file').hidden };
      });
      assert.deepEqual(shown, c.expect, c.name);
    }
  });

  test('going back: the call, the busy text, the end, and a refusal', TIMEOUT, async () => {
    const page = await openWith(tools());
    await page.click('#settings-open');
    await page.getByRole('button', { name: '用回上一版 2026.07.01' }).click();
    assert.deepEqual(await calls(page, 'rollbackTool'), [[]]);
    assert.deepEqual(await runShown(page),
      { summary: '正在用回上一版 yt-dlp… [busy]', bar: null, detail: null, same: true, banner: true, buttons: 'disabled' });
    await page.evaluate(() => {
      window.toolInstallEnd({ status: 'rolled_back', version: '2026.07.01', message: '已用回 yt-dlp 2026.07.01', detail: '', automatic: false });
      window.toolUpdateEnd(0, '');
      window.setTools({ ytdlp: { path: '/p', version: '2026.07.01', released: '2026-07-01', ageDays: 79, error: '',
                                 source: 'managed', previous: '2026.08.19' }, ffmpeg: { path: '/f', version: '5.1.9', error: '' } });
    });
    assert.equal((await runShown(page)).summary, '已用回 yt-dlp 2026.07.01 [ok]');
    assert.equal(await page.textContent('#settings-tool-rollback'), '用回上一版 2026.08.19');
    assert.equal(await page.textContent('#settings-tool-in-use'), '正在使用 yt-dlp 2026.07.01 · Velmo 管理');

    await setAnswer(page, 'rollbackTool', { value: { ok: false, msg: '有下载正在进行，请等全部下载结束后再更新 yt-dlp' } });
    await page.click('#settings-tool-rollback');
    await page.waitForFunction(() => !document.getElementById('settings-tool-rollback').disabled);
    assert.deepEqual(await runShown(page), { summary: '有下载正在进行，请等全部下载结束后再更新 yt-dlp [error]', bar: null,
      detail: null, same: true, banner: true, buttons: 'enabled' });
  });

  const fileAnswers = [
    { name: 'cancelled', answer: { ok: false, msg: '' }, expect: { summary: 'yt-dlp 2026.08.19 已经是最新版本 [ok]', buttons: 'enabled' } },
    { name: 'refused', answer: { ok: false, msg: '请把 SHA2-256SUMS 和 SHA2-256SUMS.sig 与所选文件放在同一个文件夹中' },
      expect: { summary: '请把 SHA2-256SUMS 和 SHA2-256SUMS.sig 与所选文件放在同一个文件夹中 [error]', buttons: 'enabled' } },
    { name: 'started', answer: { ok: true, msg: 'started' }, expect: { summary: '正在安装所选的 yt-dlp… [busy]', buttons: 'disabled' } }
  ];

  test('installing from a file: nothing changes while the user chooses, then the answer decides', TIMEOUT, async () => {
    for (const f of fileAnswers) {
      const page = await openWith(tools(), { answers: { installToolFromFile: { hold: true } } });
      const before = { status: 'up_to_date', version: '2026.08.19', message: 'yt-dlp 2026.08.19 已经是最新版本', detail: '', automatic: false };
      await page.evaluate((end) => window.toolInstallEnd(end), before);
      await page.click('#settings-open');
      await page.click('#settings-tool-file');
      assert.deepEqual(await runShown(page), { summary: 'yt-dlp 2026.08.19 已经是最新版本 [ok]', bar: null, detail: null,
        same: true, banner: true, buttons: 'disabled' }, f.name + ': while choosing');
      await release(page, 'installToolFromFile', { value: f.answer });
      await page.waitForFunction((busy) => document.getElementById('settings-tool-file').disabled === busy, f.answer.ok);
      const shown = await runShown(page);
      assert.deepEqual({ summary: shown.summary, buttons: shown.buttons }, f.expect, f.name);
      if (f.answer.ok) {
        await page.evaluate(() => {
          window.toolInstallEnd({ status: 'installed', version: '2026.09.02', message: 'yt-dlp 已更新到 2026.09.02', detail: '', automatic: false });
          window.toolUpdateEnd(0, '');
        });
        assert.equal((await runShown(page)).summary, 'yt-dlp 已更新到 2026.09.02 [ok]');
      }
    }
  });

  test('no yt-dlp: the banner\'s button gets one', TIMEOUT, async () => {
    const page = await openWith(tools({ version: '', source: 'system', previous: '' }));
    await page.getByRole('button', { name: '获取 yt-dlp' }).click();
    assert.deepEqual(await calls(page, 'updateTool'), [[]]);
    assert.equal((await runShown(page)).summary, '正在获取 yt-dlp… [busy]');
    await page.evaluate(() => {
      window.toolInstallEnd({ status: 'installed', version: '2026.09.02', message: 'yt-dlp 2026.09.02 已安装', detail: '', automatic: false });
      window.toolUpdateEnd(0, '');
      window.setTools({ ytdlp: { path: '/p', version: '2026.09.02', released: '2026-09-02', ageDays: 0, error: '',
                                 source: 'managed', previous: '' }, ffmpeg: { path: '/f', version: '5.1.9', error: '' } });
    });
    assert.equal(await page.textContent('#tools-line'), 'yt-dlp 2026.09.02 · Velmo 管理 · ffmpeg 5.1.9');
    assert.equal(await page.locator('.tools-notice').count(), 0);
    assert.equal((await runShown(page)).summary, 'yt-dlp 2026.09.02 已安装 [ok]', 'the news stays until the next run');
  });
});

describe('fetching ffmpeg', () => {
  const NO_FFMPEG = { ...tools(), ffmpeg: { path: '', version: '', error: '找不到 ffmpeg', source: '', installable: true } };
  const NEITHER = { ...tools({ version: '', source: 'system', previous: '' }), ffmpeg: NO_FFMPEG.ffmpeg };
  const ffmpegEnd = { status: 'installed', version: 'N-118000-g1234abcd', message: 'ffmpeg N-118000-g1234abcd 已安装', detail: '',
                      automatic: false, tool: 'ffmpeg' };

  test('its progress and end show in the banner as a yt-dlp run\'s do', TIMEOUT, async () => {
    const page = await openWith(NO_FFMPEG, { answers: { installFfmpeg: { hold: true } } });
    await page.click('#tools-ffmpeg');
    await release(page, 'installFfmpeg', { value: { ok: true, msg: 'started' } });
    assert.deepEqual(await runShown(page),
      { summary: '正在获取 ffmpeg… [busy]', bar: null, detail: null, same: true, banner: true, buttons: 'disabled' });
    await page.evaluate(() => window.toolInstallProgress({ phase: '正在下载 ffmpeg…', received: 52428800, total: 157286400,
                                                          automatic: false, tool: 'ffmpeg' }));
    assert.deepEqual(await runShown(page), { summary: '正在下载 ffmpeg… [busy]', bar: '52428800/157286400 50.0 MB / 150.0 MB',
      detail: null, same: true, banner: true, buttons: 'disabled' });
    await page.click('#tools-ffmpeg', { force: true });
    assert.equal((await calls(page, 'installFfmpeg')).length, 1, 'one run at a time');
    await page.evaluate((end) => window.toolInstallEnd(end), ffmpegEnd);
    assert.deepEqual(await runShown(page), { summary: 'ffmpeg N-118000-g1234abcd 已安装 [ok]', bar: null, detail: null,
      same: true, banner: true, buttons: 'enabled' });

    // No toolUpdateEnd follows an ffmpeg run, so the next yt-dlp run ends on its own words.
    await page.click('#settings-open');
    await page.click('#settings-tool-update');
    await page.evaluate(() => {
      window.toolInstallEnd({ status: 'up_to_date', version: '2026.08.19', message: 'yt-dlp 2026.08.19 已经是最新版本', detail: '', automatic: false });
      window.toolUpdateEnd(0, '');
    });
    assert.equal((await runShown(page)).summary, 'yt-dlp 2026.08.19 已经是最新版本 [ok]');
  });

  const refusals = [
    { answer: { value: { ok: false, msg: '有下载正在进行，请等全部下载结束后再获取 ffmpeg' } }, summary: '有下载正在进行，请等全部下载结束后再获取 ffmpeg [error]' },
    { answer: { value: { ok: false, msg: '' } }, summary: '无法开始获取 ffmpeg [error]' },
    { answer: { error: '此功能暂不可用' }, summary: '此功能暂不可用 [error]' }
  ];

  test('a refusal or a failure is said, and the button works again', TIMEOUT, async () => {
    for (const r of refusals) {
      const page = await openWith(NO_FFMPEG, { answers: { installFfmpeg: r.answer } });
      await page.click('#tools-ffmpeg');
      await page.waitForFunction(() => !document.getElementById('tools-ffmpeg').disabled);
      const shown = await runShown(page);
      assert.deepEqual({ summary: shown.summary, buttons: shown.buttons }, { summary: r.summary, buttons: 'enabled' }, r.summary);
    }
    const page = await openWith(NO_FFMPEG);
    await page.click('#tools-ffmpeg');
    await page.evaluate(() => window.toolInstallEnd({ status: 'refused', version: '', message: '下载的 ffmpeg 与发布的校验值不符，未安装',
      detail: 'ffmpeg-master-latest-win64-gpl.zip differs from its line in checksums.sha256', automatic: false, tool: 'ffmpeg' }));
    assert.deepEqual(await runShown(page), { summary: '下载的 ffmpeg 与发布的校验值不符，未安装 [error]', bar: null,
      detail: 'ffmpeg-master-latest-win64-gpl.zip differs from its line in checksums.sha256', same: true, banner: true, buttons: 'enabled' });
    assert.equal(await page.isVisible('#tools-ffmpeg'), true);
  });

  test('the yt-dlp button with neither tool: the program goes on to ffmpeg, shown as its own run', TIMEOUT, async () => {
    const page = await openWith(NEITHER);
    assert.equal(await page.isVisible('#tools-ffmpeg'), true);
    await page.getByRole('button', { name: '获取 yt-dlp' }).click();
    await page.evaluate(() => {
      window.toolInstallProgress({ phase: '正在下载 yt-dlp…', received: 10, total: 100, automatic: false, tool: 'ytdlp' });
      window.toolInstallEnd({ status: 'installed', version: '2026.09.02', message: 'yt-dlp 2026.09.02 已安装', detail: '', automatic: false, tool: 'ytdlp' });
      window.toolUpdateEnd(0, '');
      window.toolInstallProgress({ phase: '正在下载 ffmpeg…', received: 0, total: null, automatic: false, tool: 'ffmpeg' });
    });
    assert.deepEqual(await runShown(page), { summary: '正在下载 ffmpeg… [busy]', bar: '不定 ', detail: null, same: true,
      banner: true, buttons: 'disabled' });
    await page.evaluate((end) => window.toolInstallEnd(end), ffmpegEnd);
    assert.equal((await runShown(page)).summary, 'ffmpeg N-118000-g1234abcd 已安装 [ok]');
    assert.deepEqual(await calls(page, 'installFfmpeg'), [], 'the program fetched it without being asked twice');
  });
});

describe('a program without the newer operations', () => {
  test('shows no new buttons or settings and works as before', TIMEOUT, async () => {
    const stored = { cookies: { mode: 'none', browser: 'firefox', profile: '', file: '' }, quality: 'compat' };
    const { page } = await session.open({ extra: ['getTools', 'updateTool'], answers: { getSettings: { value: stored } } });
    await page.evaluate(() => window.setTools({ ytdlp: { path: '', version: '', released: '', ageDays: null, error: '找不到 yt-dlp' },
                                                ffmpeg: { path: '/f', version: '5.1.9', error: '' } }));
    assert.equal(await page.isHidden('#tools-update'), true, 'an older program cannot fetch a missing yt-dlp');
    await page.click('#settings-open');
    assert.equal(await page.locator('#settings-network').isVisible(), false);
    await page.check('input[name="quality"][value="720"]');
    await page.waitForFunction(() => window.__bridge.calls.some((c) => c.name === 'saveSettings'));
    assert.deepEqual(await calls(page, 'saveSettings'), [[{ ...stored, quality: '720' }]]);
    await page.click('#settings-close');
    await page.fill('#link', 'BV1xx411c7mD');
    await page.press('#link', 'Enter');
    await page.waitForFunction(() => window.__bridge.calls.some((c) => c.name === 'download'));
  });

  test('without updateTool an old yt-dlp gets advice but no button', TIMEOUT, async () => {
    const page = await openWith(OLD_SYSTEM, { omit: ['updateTool'] });
    assert.equal(await page.isHidden('#tools-update'), true);
    assert.match(await page.textContent('#tools-notices p'), /解析或下载会失败。请安装最新版本。$/);
  });
});
