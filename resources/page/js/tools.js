/* global velmo, document */
// ---- yt-dlp and ffmpeg: the header line and the banner ----
// The native side checks the tools in the background and calls setTools(record) when
// it is done; a page that loads later asks with getTools(). A program that keeps its
// own yt-dlp says in the record which one is in use (source) and which older copy it
// kept (previous); records of older programs have neither. A program that can fetch
// ffmpeg says where the ffmpeg found comes from (source) and whether it could fetch one
// (installable).

velmo.tools = (function () {
  const { $, has, call, asText } = velmo.core;
  const { attach, running, userRunShown, renderToolRun, startToolRun } = velmo.toolRun;

  const YTDLP_OLD_DAYS = 90;  // yt-dlp warns about itself after this many days
  const YTDLP_SOURCES = { managed: 'Velmo 管理', system: '系统' };
  const tools = {
    line: $('tools-line'), banner: $('tools-banner'), notices: $('tools-notices'),
    area: $('tools-update-area'), update: $('tools-update'), ffmpeg: $('tools-ffmpeg')
  };
  let toolRecord = null;
  // Parts drawn elsewhere from the yt-dlp in use; each is called with (ytdlp, whether the record has come).
  const ytdlpViews = [];

  function toolPart(record, name) {
    const part = record != null && typeof record === 'object' ? record[name] : null;
    const value = part != null && typeof part === 'object' ? part : {};
    const age = Number(value.ageDays);
    return { path: asText(value.path), version: asText(value.version), released: asText(value.released),
             ageDays: value.ageDays != null && Number.isFinite(age) ? age : null, error: asText(value.error),
             source: value.source === 'managed' || value.source === 'system' ? value.source : '', previous: asText(value.previous),
             installable: value.installable === true };
  }

  // "5.1.9-0+deb12u1" reads as "5.1.9" in the header; the title keeps the whole text.
  function shortVersion(version) {
    const match = /^\d+(\.\d+)+/.exec(version);
    return match ? match[0] : version;
  }

  function ytdlpOld(ytdlp) {
    return ytdlp.version !== '' && ytdlp.ageDays != null && ytdlp.ageDays > YTDLP_OLD_DAYS;
  }

  // Only a program that says where its yt-dlp comes from can fetch one when none is found;
  // an older one would run the missing yt-dlp's own -U.
  function updateButtonOffered(ytdlp) {
    if (!has('updateTool')) return false;
    return ytdlp.version === '' ? ytdlp.source !== '' : ytdlpOld(ytdlp);
  }

  function ffmpegInstallOffered(ffmpeg) {
    return has('installFfmpeg') && ffmpeg.version === '' && ffmpeg.installable;
  }

  function ytdlpNoticeShown() {
    const ytdlp = toolPart(toolRecord, 'ytdlp');
    return toolRecord != null && (ytdlp.version === '' || ytdlpOld(ytdlp));
  }

  function toolNotices(ytdlp, ffmpeg) {
    const notices = [];
    const offered = updateButtonOffered(ytdlp);
    if (ytdlp.version === '') {
      notices.push({ state: 'ytdlp-missing', title: '找不到可用的 yt-dlp',
        text: '没有 yt-dlp 就无法解析和下载视频。' +
              (offered ? '点击“获取 yt-dlp”即可下载当前的正式版（核对签名后才使用）；也可以自行安装' : '请安装') +
              ' yt-dlp（Debian/Ubuntu：sudo apt install yt-dlp），或把最新版 yt-dlp 放进程序的 velmo-resources 文件夹，然后重新启动 Velmo。',
        detail: ytdlp.error });
    } else if (ytdlpOld(ytdlp)) {
      const advice = !offered ? '请安装最新版本。'
        : ytdlp.source !== '' ? '点击“更新 yt-dlp”即可换用 Velmo 自带的最新版。' : '请点击“更新 yt-dlp”，或安装最新版本。';
      notices.push({ state: 'ytdlp-old', title: 'yt-dlp 已经 ' + ytdlp.ageDays + ' 天没有更新',
        text: '当前的 yt-dlp ' + ytdlp.version + ' 发布于 ' + ytdlp.released + '，超过了 ' + YTDLP_OLD_DAYS + ' 天。' +
              '视频网站经常变化，旧版本可能被网站拒绝，解析或下载会失败。' + advice,
        detail: '' });
    }
    if (ffmpeg.version === '') {
      const advice = ffmpegInstallOffered(ffmpeg)
        ? '点击“获取 ffmpeg”即可下载 yt-dlp 项目提供的 ffmpeg（核对校验和后才使用）；也可以自行安装 ffmpeg，或把它放进程序的 velmo-resources 文件夹。'
        : '请安装 ffmpeg（Debian/Ubuntu：sudo apt install ffmpeg），或把它放进程序的 velmo-resources 文件夹。';
      notices.push({ state: 'ffmpeg-missing', title: '找不到 ffmpeg',
        text: '没有 ffmpeg，画面和声音分开提供的视频无法合并（会留下两个文件），也无法转换为 MP3。' + advice,
        detail: ffmpeg.error });
    }
    return notices;
  }

  function renderNotice(notice) {
    const box = document.createElement('div');
    box.className = 'tools-notice';
    box.dataset.state = notice.state;
    const title = document.createElement('h3');
    title.textContent = notice.title;
    const text = document.createElement('p');
    text.textContent = notice.text;
    box.append(title, text);
    if (notice.detail !== '') {
      const detail = document.createElement('p');
      detail.className = 'tools-notice-detail';
      detail.textContent = notice.detail;
      box.appendChild(detail);
    }
    return box;
  }

  function ytdlpLine(ytdlp) {
    if (ytdlp.version === '') return 'yt-dlp 未找到';
    return 'yt-dlp ' + ytdlp.version + (ytdlp.source !== '' ? ' · ' + YTDLP_SOURCES[ytdlp.source] : '');
  }

  function ytdlpTitle(ytdlp) {
    const whose = ytdlp.source === 'managed' ? '（Velmo 管理的副本）' : ytdlp.source === 'system' ? '（系统中的）' : '';
    return 'yt-dlp' + whose + '：' + (ytdlp.path || '—') + (ytdlp.released !== '' ? '（发布于 ' + ytdlp.released + '）' : '');
  }

  function ffmpegLine(ffmpeg) {
    if (ffmpeg.version === '') return 'ffmpeg 未找到';
    return 'ffmpeg ' + shortVersion(ffmpeg.version) + (ffmpeg.source === 'managed' ? ' · ' + YTDLP_SOURCES.managed : '');
  }

  function ffmpegTitle(ffmpeg) {
    const whose = ffmpeg.source === 'managed' ? '（Velmo 管理的副本）' : '';
    return 'ffmpeg' + whose + '：' + (ffmpeg.path || '—') + (ffmpeg.version !== '' ? '（' + ffmpeg.version + '）' : '');
  }

  function renderTools() {
    const ytdlp = toolPart(toolRecord, 'ytdlp');
    const ffmpeg = toolPart(toolRecord, 'ffmpeg');
    const notices = toolRecord == null ? [] : toolNotices(ytdlp, ffmpeg);
    if (toolRecord != null) {
      tools.line.textContent = ytdlpLine(ytdlp) + ' · ' + ffmpegLine(ffmpeg);
      tools.line.title = ytdlpTitle(ytdlp) + '\n' + ffmpegTitle(ffmpeg);
      tools.line.dataset.kind = notices.length > 0 ? 'warn' : 'ok';
    }
    tools.notices.replaceChildren(...notices.map(renderNotice));
    tools.banner.dataset.states = notices.map((notice) => notice.state).join(' ');
    // A run's output stays in view with its button until the user starts another one.
    const offered = toolRecord != null && updateButtonOffered(ytdlp);
    tools.update.textContent = toolRecord != null && ytdlp.version === '' ? '获取 yt-dlp' : '更新 yt-dlp';
    tools.update.hidden = !(offered || userRunShown());
    tools.update.disabled = running();
    tools.ffmpeg.hidden = !(toolRecord != null && ffmpegInstallOffered(ffmpeg));
    tools.ffmpeg.disabled = running();
    const runShown = renderToolRun();
    tools.area.hidden = tools.update.hidden && tools.ffmpeg.hidden && !runShown;
    tools.banner.hidden = notices.length === 0 && tools.area.hidden;
    for (const view of ytdlpViews) view(ytdlp, toolRecord != null);
  }

  function onYtdlpChange(view) {
    ytdlpViews.push(view);
  }

  function setTools(record) {
    toolRecord = record != null && typeof record === 'object' ? record : null;
    renderTools();
  }

  attach(renderTools, ytdlpNoticeShown);

  tools.update.addEventListener('click', () => {
    const missing = toolPart(toolRecord, 'ytdlp').version === '';
    startToolRun('updateTool', tools.update, missing ? '正在获取 yt-dlp…' : '正在更新 yt-dlp…');
  });

  tools.ffmpeg.addEventListener('click', () => startToolRun('installFfmpeg', tools.ffmpeg, '正在获取 ffmpeg…'));

  if (has('getTools')) {
    call('getTools').then((record) => {
      // A record that arrived through setTools meanwhile is as new or newer.
      if (record != null && toolRecord == null) setTools(record);
    }, () => {});
  } else {
    tools.line.hidden = true;
  }

  return { toolPart, ytdlpLine, ytdlpTitle, onYtdlpChange, setTools };
})();
