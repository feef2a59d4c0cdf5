'use strict';
// The tools as the page shows them: the header line and banner from setTools / getTools,
// yt-dlp's own update as an older program runs it (updateTool, toolUpdate, toolUpdateEnd)
// and the hints under error reports. Runs of Velmo's own yt-dlp: tool-run.test.js.

const assert = require('node:assert/strict');
const { describe, test } = require('node:test');
const { TOOL_OPERATIONS, browserSession, calls, setAnswer, release, report } = require('./harness');

const session = browserSession();
const TIMEOUT = { timeout: 30000 };
// An older program's: its updateTool runs yt-dlp -U, and its records name no source.
const OLDER_TOOL_OPERATIONS = ['getTools', 'updateTool'];

// `source` and `previous` (and ffmpeg's `ffmpegSource` and `installable`) are left out unless
// given, as in an older program's record.
function record({ version = '2023.03.04', released = '2023-03-04', ageDays = 1017, ytdlpError = '',
                  ffmpegVersion = '5.1.9-0+deb12u1', ffmpegError = '', source, previous, ffmpegSource, installable } = {}) {
  const path = source === 'managed' ? '/home/u/.local/share/velmo/yt-dlp/versions/' + version + '/yt-dlp' : '/usr/bin/yt-dlp';
  const ffmpegPath = ffmpegVersion === '' ? '' : ffmpegSource === 'managed'
    ? 'C:\\Users\\u\\AppData\\Local\\Velmo\\ffmpeg\\copies\\0123456789abcdef\\bin\\ffmpeg.exe' : '/usr/bin/ffmpeg';
  return {
    ytdlp: { path, version, released, ageDays, error: ytdlpError, ...(source === undefined ? {} : { source, previous }) },
    ffmpeg: { path: ffmpegPath, version: ffmpegVersion, error: ffmpegError,
              ...(ffmpegSource === undefined ? {} : { source: ffmpegSource, installable }) }
  };
}

function toolsShown(page) {
  return page.evaluate(() => {
    const $ = (id) => document.getElementById(id);
    return {
      line: $('tools-line').hidden ? null : $('tools-line').textContent,
      banner: $('tools-banner').hidden ? null : $('tools-banner').dataset.states,
      titles: [...document.querySelectorAll('#tools-notices h3')].map((e) => e.textContent),
      update: $('tools-update').hidden ? null : $('tools-update').textContent + ($('tools-update').disabled ? '（不可用）' : '')
    };
  });
}

describe('tool line and banner', () => {
  const cases = [
    { name: 'old yt-dlp', record: record(), advice: /请点击“更新 yt-dlp”，或安装最新版本。$/, hover: /^yt-dlp：\/usr\/bin\/yt-dlp（发布于 2023-03-04）\n/,
      expect: { line: 'yt-dlp 2023.03.04 · ffmpeg 5.1.9', banner: 'ytdlp-old', titles: ['yt-dlp 已经 1017 天没有更新'], update: '更新 yt-dlp' } },
    { name: 'new yt-dlp', record: record({ version: '2026.12.01', released: '2026-12-01', ageDays: 14 }),
      expect: { line: 'yt-dlp 2026.12.01 · ffmpeg 5.1.9', banner: null, titles: [], update: null } },
    { name: 'exactly 90 days is not old yet', record: record({ version: '2026.09.16', released: '2026-09-16', ageDays: 90 }),
      expect: { line: 'yt-dlp 2026.09.16 · ffmpeg 5.1.9', banner: null, titles: [], update: null } },
    { name: 'a version that is not a date', record: record({ version: '1.2.3-custom', released: '', ageDays: null }),
      expect: { line: 'yt-dlp 1.2.3-custom · ffmpeg 5.1.9', banner: null, titles: [], update: null } },
    { name: 'yt-dlp missing', record: record({ version: '', released: '', ageDays: null, ytdlpError: '无法启动 yt-dlp: No such file or directory' }),
      advice: /^没有 yt-dlp 就无法解析和下载视频。请安装 yt-dlp（Debian\/Ubuntu：sudo apt install yt-dlp）/,
      expect: { line: 'yt-dlp 未找到 · ffmpeg 5.1.9', banner: 'ytdlp-missing', titles: ['找不到可用的 yt-dlp'], update: null } },
    { name: 'ffmpeg missing', record: record({ version: '2026.12.01', released: '2026-12-01', ageDays: 14, ffmpegVersion: '', ffmpegError: '找不到 ffmpeg' }),
      expect: { line: 'yt-dlp 2026.12.01 · ffmpeg 未找到', banner: 'ffmpeg-missing', titles: ['找不到 ffmpeg'], update: null } },
    { name: 'old yt-dlp and no ffmpeg', record: record({ ffmpegVersion: '', ffmpegError: '找不到 ffmpeg' }),
      expect: { line: 'yt-dlp 2023.03.04 · ffmpeg 未找到', banner: 'ytdlp-old ffmpeg-missing', titles: ['yt-dlp 已经 1017 天没有更新', '找不到 ffmpeg'], update: '更新 yt-dlp' } },
    { name: 'a git-built ffmpeg keeps its whole version', record: record({ version: '2026.12.01', released: '2026-12-01', ageDays: 14, ffmpegVersion: 'N-113000-gabc' }),
      expect: { line: 'yt-dlp 2026.12.01 · ffmpeg N-113000-gabc', banner: null, titles: [], update: null } },
    // A program that keeps its own yt-dlp says which one runs.
    { name: 'Velmo\'s own copy', record: record({ version: '2026.08.19', released: '2026-08-19', ageDays: 30, source: 'managed', previous: '2026.07.01' }),
      hover: /^yt-dlp（Velmo 管理的副本）：\/home\/u\/\.local\/share\/velmo\/yt-dlp\/versions\/2026\.08\.19\/yt-dlp（发布于 2026-08-19）\nffmpeg：/,
      expect: { line: 'yt-dlp 2026.08.19 · Velmo 管理 · ffmpeg 5.1.9', banner: null, titles: [], update: null } },
    { name: 'an old yt-dlp found on the computer', record: record({ source: 'system', previous: '' }),
      advice: /旧版本可能被网站拒绝，解析或下载会失败。点击“更新 yt-dlp”即可换用 Velmo 自带的最新版。$/, hover: /^yt-dlp（系统中的）：\/usr\/bin\/yt-dlp/,
      expect: { line: 'yt-dlp 2023.03.04 · 系统 · ffmpeg 5.1.9', banner: 'ytdlp-old', titles: ['yt-dlp 已经 1017 天没有更新'], update: '更新 yt-dlp' } },
    { name: 'Velmo\'s own copy grown old', record: record({ version: '2026.01.02', released: '2026-01-02', ageDays: 120, source: 'managed', previous: '' }),
      expect: { line: 'yt-dlp 2026.01.02 · Velmo 管理 · ffmpeg 5.1.9', banner: 'ytdlp-old', titles: ['yt-dlp 已经 120 天没有更新'], update: '更新 yt-dlp' } },
    { name: 'no yt-dlp: one click gets it', record: record({ version: '', released: '', ageDays: null, ytdlpError: '找不到 yt-dlp', source: 'system', previous: '' }),
      advice: /点击“获取 yt-dlp”即可下载当前的正式版（核对签名后才使用）；也可以自行安装 yt-dlp（Debian\/Ubuntu：sudo apt install yt-dlp），或把最新版 yt-dlp 放进程序的 velmo-resources 文件夹/,
      expect: { line: 'yt-dlp 未找到 · ffmpeg 5.1.9', banner: 'ytdlp-missing', titles: ['找不到可用的 yt-dlp'], update: '获取 yt-dlp' } }
  ];
  const said = (page) => page.evaluate(() => ({
    advice: document.querySelector('#tools-notices p')?.textContent ?? '',
    hover: document.getElementById('tools-line').title
  }));

  test('every record from setTools shows its line and banner', TIMEOUT, async () => {
    const { page } = await session.open({ extra: TOOL_OPERATIONS });
    assert.equal(await page.textContent('#tools-line'), '正在检查工具…');
    for (const c of cases) {
      await page.evaluate((r) => window.setTools(r), c.record);
      assert.deepEqual(await toolsShown(page), c.expect, c.name);
      const { advice, hover } = await said(page);
      if (c.advice) assert.match(advice, c.advice, c.name);
      if (c.hover) assert.match(hover, c.hover, c.name);
    }
  });

  test('a page loaded after the check asks getTools; outside texts stay text', TIMEOUT, async () => {
    const hostile = '<img src=x onerror="window.__bad=1">';
    const { page } = await session.open({
      extra: TOOL_OPERATIONS,
      answers: { getTools: { value: record({ version: '', released: '', ageDays: null, ytdlpError: hostile }) } }
    });
    await page.waitForFunction(() => !document.getElementById('tools-banner').hidden);
    assert.equal(await page.textContent('.tools-notice-detail'), hostile);
    assert.equal(await page.evaluate(() => window.__bad), undefined);
    assert.equal(await page.locator('#tools-banner img').count(), 0);
  });

  test('a program without the tool operations leaves the header and banner quiet', TIMEOUT, async () => {
    const { page } = await session.open();
    assert.deepEqual(await toolsShown(page), { line: null, banner: null, titles: [], update: null });
  });

  test('an old yt-dlp banner fits the smallest window and its button is reached by keyboard', TIMEOUT, async () => {
    const { page } = await session.open({ extra: TOOL_OPERATIONS, viewport: { width: 700, height: 560 } });
    await page.evaluate((r) => window.setTools(r), record());
    const width = await page.evaluate(() => document.documentElement.scrollWidth);
    assert.ok(width <= 700, 'page width ' + width);
    await page.focus('#tools-update');
    await page.keyboard.press('Enter');
    assert.equal((await calls(page, 'updateTool')).length, 1);
  });
});

describe('ffmpeg the program can fetch', () => {
  const NEW_YTDLP = { version: '2026.12.01', released: '2026-12-01', ageDays: 14, source: 'managed', previous: '' };
  const MISSING = { ...NEW_YTDLP, ffmpegVersion: '', ffmpegError: '找不到 ffmpeg', ffmpegSource: '' };
  const shown = (page) => page.evaluate(() => {
    const button = document.getElementById('tools-ffmpeg');
    return {
      banner: document.getElementById('tools-banner').hidden ? null : document.getElementById('tools-banner').dataset.states,
      button: button.hidden ? null : button.textContent,
      advice: document.querySelector('#tools-notices [data-state="ffmpeg-missing"] p')?.textContent ?? ''
    };
  });
  const cases = [
    { name: 'none found and a build to fetch', record: record({ ...MISSING, installable: true }), extra: TOOL_OPERATIONS,
      button: '获取 ffmpeg', advice: /点击“获取 ffmpeg”即可下载 yt-dlp 项目提供的 ffmpeg（核对校验和后才使用）；也可以自行安装 ffmpeg/ },
    { name: 'a program without installFfmpeg', record: record({ ...MISSING, installable: true }),
      extra: TOOL_OPERATIONS.filter((name) => name !== 'installFfmpeg'), button: null, advice: /请安装 ffmpeg（Debian\/Ubuntu：sudo apt install ffmpeg）/ },
    { name: 'no build for this system', record: record({ ...MISSING, installable: false }), extra: TOOL_OPERATIONS,
      button: null, advice: /请安装 ffmpeg（Debian\/Ubuntu：sudo apt install ffmpeg）/ },
    { name: 'an older program\'s record', record: record({ ...NEW_YTDLP, ffmpegVersion: '', ffmpegError: '找不到 ffmpeg' }),
      extra: OLDER_TOOL_OPERATIONS, button: null, advice: /请安装 ffmpeg（Debian\/Ubuntu：sudo apt install ffmpeg）/ }
  ];

  test('the notice offers the button only when the program can fetch one', TIMEOUT, async () => {
    for (const c of cases) {
      const { page } = await session.open({ extra: c.extra });
      await page.evaluate((r) => window.setTools(r), c.record);
      const now = await shown(page);
      assert.equal(now.banner, 'ffmpeg-missing', c.name);
      assert.equal(now.button, c.button, c.name);
      assert.match(now.advice, c.advice, c.name);
      assert.equal(await page.textContent('#tools-line'), 'yt-dlp 2026.12.01 · Velmo 管理 · ffmpeg 未找到', c.name);
    }
  });

  test('the button asks for it; Velmo\'s copy then shows in the header and the notice goes', TIMEOUT, async () => {
    const { page } = await session.open({ extra: TOOL_OPERATIONS });
    await page.evaluate((r) => window.setTools(r), record({ ...MISSING, installable: true }));
    await page.getByRole('button', { name: '获取 ffmpeg' }).click();
    assert.deepEqual(await calls(page, 'installFfmpeg'), [[]]);
    assert.equal(await page.isDisabled('#tools-ffmpeg'), true);
    await page.evaluate((r) => {
      window.toolInstallEnd({ status: 'installed', version: 'N-118000-g1234abcd-20261201', message: 'ffmpeg N-118000-g1234abcd-20261201 已安装',
                              detail: '', automatic: false, tool: 'ffmpeg' });
      window.setTools(r);
    }, record({ ...NEW_YTDLP, ffmpegVersion: 'N-118000-g1234abcd-20261201', ffmpegSource: 'managed', installable: false }));
    assert.equal(await page.textContent('#tools-line'), 'yt-dlp 2026.12.01 · Velmo 管理 · ffmpeg N-118000-g1234abcd-20261201 · Velmo 管理');
    assert.match(await page.getAttribute('#tools-line', 'title'), /\nffmpeg（Velmo 管理的副本）：C:\\Users\\u\\AppData\\Local\\Velmo\\ffmpeg\\copies\\/);
    const now = await shown(page);
    assert.equal(now.button, null);
    assert.equal(await page.locator('.tools-notice').count(), 0);
    assert.equal(await page.textContent('#tools-update-summary'), 'ffmpeg N-118000-g1234abcd-20261201 已安装', 'the news stays until the next run');
  });

  test('an ffmpeg found on the computer keeps its plain header', TIMEOUT, async () => {
    const { page } = await session.open({ extra: TOOL_OPERATIONS });
    await page.evaluate((r) => window.setTools(r), record({ ...NEW_YTDLP, ffmpegSource: 'system', installable: false }));
    assert.equal(await page.textContent('#tools-line'), 'yt-dlp 2026.12.01 · Velmo 管理 · ffmpeg 5.1.9');
    assert.equal((await shown(page)).banner, null);
  });
});

describe('updating yt-dlp with its own -U, as an older program does', () => {
  async function openOld(answers) {
    const { page } = await session.open({ extra: OLDER_TOOL_OPERATIONS, answers });
    await page.evaluate((r) => window.setTools(r), record());
    return page;
  }
  const summary = (page) => page.evaluate(() => {
    const e = document.getElementById('tools-update-summary');
    return e.hidden ? null : { text: e.textContent, kind: e.dataset.kind };
  });

  test('refused while a download runs: the reason is shown and the button works again', TIMEOUT, async () => {
    const page = await openOld({ updateTool: { value: { ok: false, msg: '有下载正在进行，请等全部下载结束后再更新 yt-dlp' } } });
    await page.click('#tools-update');
    await page.waitForFunction(() => document.getElementById('tools-update-summary').dataset.kind === 'error');
    assert.deepEqual(await summary(page), { text: '有下载正在进行，请等全部下载结束后再更新 yt-dlp', kind: 'error' });
    assert.equal((await toolsShown(page)).update, '更新 yt-dlp');
  });

  test('the lines show live, the summary follows the end, then the new version', TIMEOUT, async () => {
    const page = await openOld({ updateTool: { hold: true } });
    await page.click('#tools-update');
    assert.equal((await toolsShown(page)).update, '更新 yt-dlp（不可用）');
    await page.click('#tools-update', { force: true });
    assert.equal((await calls(page, 'updateTool')).length, 1, 'one update at a time');
    await release(page, 'updateTool', { value: { ok: true, msg: 'started' } });
    await page.evaluate(() => {
      window.toolUpdate('Available version: stable@2026.12.01, Current version: stable@2023.03.04');
      window.toolUpdate('Updating to stable@2026.12.01 ...');
    });
    assert.equal(await page.textContent('#tools-update-log'),
      'Available version: stable@2026.12.01, Current version: stable@2023.03.04\nUpdating to stable@2026.12.01 ...');
    await page.evaluate(() => {
      window.toolUpdate('Updated yt-dlp to stable@2026.12.01');
      window.toolUpdateEnd(0, '');
    });
    assert.deepEqual(await summary(page), { text: 'yt-dlp 已更新到最新版本', kind: 'ok' });
    await page.evaluate((r) => window.setTools(r), record({ version: '2026.12.01', released: '2026-12-01', ageDays: 14 }));
    const shown = await toolsShown(page);
    assert.equal(shown.line, 'yt-dlp 2026.12.01 · ffmpeg 5.1.9');
    assert.equal(shown.titles.length, 0);
    assert.equal(shown.update, '更新 yt-dlp', 'the output stays in view with its button');
    assert.match(await page.textContent('#tools-update-log'), /Updated yt-dlp to stable@2026\.12\.01/);
  });

  const endings = [
    { lines: ['ERROR: Unable to obtain version info; Please try again later or visit  https://github.com/yt-dlp/yt-dlp/releases/latest'],
      status: 100, error: '', expect: { text: '无法连接到 yt-dlp 的发布网站：请检查网络后再试', kind: 'error' } },
    { lines: ['Latest version: stable@2026.12.01, Current version: stable@2026.12.01', 'yt-dlp is up to date (stable@2026.12.01)'],
      status: 0, error: '', expect: { text: 'yt-dlp 已经是最新版本', kind: 'ok' } },
    { lines: ['ERROR: You installed yt-dlp with a package manager or setup.py; Use that to update'],
      status: 100, error: '', expect: { text: '这个 yt-dlp 由软件包管理器安装，不能自行更新：请用安装它的方式更新（例如 sudo apt upgrade）', kind: 'error' } },
    { lines: ['ERROR: Unable to write to /opt/yt-dlp; Try running as administrator'],
      status: 100, error: '', expect: { text: '没有权限替换 yt-dlp 文件：请用安装它的方式更新，或把它放在可写的文件夹中', kind: 'error' } },
    { lines: [], status: -1, error: '命令超过 300 秒未结束，已终止: yt-dlp',
      expect: { text: '更新没有完成：命令超过 300 秒未结束，已终止: yt-dlp', kind: 'error' } },
    { lines: ['something unexpected'], status: 2, error: '', expect: { text: 'yt-dlp 更新失败（退出码 2）', kind: 'error' } }
  ];

  test('every way an update ends gets its Chinese summary above yt-dlp\'s own words', TIMEOUT, async () => {
    const page = await openOld({ updateTool: { value: { ok: true, msg: 'started' } } });
    for (const e of endings) {
      await page.click('#tools-update');
      await page.evaluate(([lines, status, error]) => {
        for (const line of lines) window.toolUpdate(line);
        window.toolUpdateEnd(status, error);
      }, [e.lines, e.status, e.error]);
      assert.deepEqual(await summary(page), e.expect, JSON.stringify(e.lines));
      assert.equal(await page.evaluate(() => document.getElementById('tools-update-log').hidden ? '' :
        document.getElementById('tools-update-log').textContent), e.lines.join('\n'));
    }
  });
});

describe('hints under error reports', () => {
  // Real lines: from the recorded transcripts, yt-dlp's own wording and GIO's.
  const cases = [
    ['ERROR: unable to download video data: HTTP Error 404: Not Found', '找不到这个视频（404）'],
    ['ERROR: [BiliBili] BV1xx411c7mD: Unable to download webpage: HTTP Error 412: Precondition Failed (caused by <HTTPError 412: \'Precondition Failed\'>)', '412'],
    ['ERROR: unable to download video data: HTTP Error 403: Forbidden', '网站拒绝访问（403）'],
    ['ERROR: Unsupported URL: http://127.0.0.1:8000/page.html', '不支持这个链接'],
    ['ERROR: [generic] Unable to download webpage: <urlopen error [Errno -2] Name or service not known> (caused by URLError(gaierror(-2, \'Name or service not known\')))', '无法连接到网站'],
    ['ERROR: [generic] Unable to download webpage: <urlopen error [Errno -3] Temporary failure in name resolution>', '无法连接到网站'],
    ['ERROR: [generic] Unable to download webpage: <urlopen error [Errno 111] Connection refused>', '无法连接到网站'],
    ['ERROR: [BiliBili] BV1xx411c7mD: Requested format is not available. Use --list-formats for a list of available formats', '没有所选的格式'],
    ['ERROR: [BiliBili] BV1xx411c7mD: This video is for premium members only. Use --cookies-from-browser or --cookies for the authentication.', '需要登录'],
    ['ERROR: [BiliBili] 12345: This video is only available for registered users', '需要登录'],
    ['ERROR: Postprocessing: ffprobe and ffmpeg not found. Please install or provide the path using --ffmpeg-location', '找不到 ffmpeg'],
    ['WARNING: You have requested merging of multiple formats but ffmpeg is not installed. The formats won\'t be merged', '找不到 ffmpeg'],
    ['ERROR: unable to open for writing: [Errno 36] File name too long: \'/srv/很长的名字.mp4.part\'', '文件名太长'],
    ['ERROR: unable to open for writing: [Errno 13] Permission denied: \'/srv/out/a.mp4.part\'', '没有写入权限'],
    ['ERROR: unable to open for writing: [Errno 30] Read-only file system: \'/media/cd/a.mp4.part\'', '没有写入权限'],
    ['ERROR: unable to write data: [Errno 28] No space left on device', '磁盘空间不足'],
    ['无法启动 yt-dlp: No such file or directory', '找不到 yt-dlp'],
    ['No application is registered as handling this file', '没有能打开这类文件的程序'],
    ['ERROR: something nobody has seen before', ''],
    ['', '']
  ];

  test('each well-known line gets its hint under the report, which stays as it was', TIMEOUT, async () => {
    const { page } = await session.open();
    for (const [line, expected] of cases) {
      await report(page, [0, '❌ 下载失败', line, '', '']);
      const shown = await page.evaluate(() => ({
        detail: document.getElementById('detail').textContent,
        hint: document.getElementById('hint').hidden ? '' : document.getElementById('hint').textContent
      }));
      assert.equal(shown.detail, line);
      if (expected === '') assert.equal(shown.hint, '', line);
      else assert.ok(shown.hint.includes(expected), line + ' → ' + shown.hint);
    }
    await report(page, [40, '⬇ 下载视频', 'HTTP Error 404 in a title', '1MiB/s', '00:10']);
    assert.equal(await page.isHidden('#hint'), true, 'no hint under a report that is no error');
  });

  test('an open action that fails in GIO\'s words gets a hint beside its unchanged message', TIMEOUT, async () => {
    const { page } = await session.open({
      answers: {
        loadHistory: { value: [{ file: 'a.mp4', size: '1 MB', time: '08:00:00', folder: '/srv', path: '/srv/a.mp4' }] },
        openFile: { error: 'No application is registered as handling this file' }
      }
    });
    await page.click('#items .item-open');
    await page.waitForFunction(() => !document.getElementById('list-msg').hidden);
    assert.equal(await page.textContent('#list-msg'), 'No application is registered as handling this file');
    assert.match(await page.textContent('#list-msg + .hint'), /没有能打开这类文件的程序/);
  });
});
