  // ---- yt-dlp and ffmpeg: the header line, the banner and yt-dlp's update ----
  // The native side checks the tools in the background and calls setTools(record) when
  // it is done; a page that loads later asks with getTools(). An update streams yt-dlp's
  // own lines (toolUpdate) and ends with toolUpdateEnd(exitStatus, error).

  const YTDLP_OLD_DAYS = 90;  // yt-dlp warns about itself after this many days
  const UPDATE_LOG_LINES = 200;
  const tools = {
    line: $('tools-line'), banner: $('tools-banner'), notices: $('tools-notices'),
    area: $('tools-update-area'), update: $('tools-update'), summary: $('tools-update-summary'), log: $('tools-update-log')
  };
  let toolRecord = null;
  let updating = false;
  let updateLines = [];

  function toolPart(record, name) {
    const part = record != null && typeof record === 'object' ? record[name] : null;
    const value = part != null && typeof part === 'object' ? part : {};
    const age = Number(value.ageDays);
    return { path: asText(value.path), version: asText(value.version), released: asText(value.released),
             ageDays: value.ageDays != null && Number.isFinite(age) ? age : null, error: asText(value.error) };
  }

  // "5.1.9-0+deb12u1" reads as "5.1.9" in the header; the title keeps the whole text.
  function shortVersion(version) {
    const match = /^\d+(\.\d+)+/.exec(version);
    return match ? match[0] : version;
  }

  function toolNotices(ytdlp, ffmpeg) {
    const notices = [];
    if (ytdlp.version === '') {
      notices.push({ state: 'ytdlp-missing', title: '找不到可用的 yt-dlp',
        text: '没有 yt-dlp 就无法解析和下载视频。请安装 yt-dlp（Debian/Ubuntu：sudo apt install yt-dlp），' +
              '或把最新版 yt-dlp 放进程序的 velmo-resources 文件夹，然后重新启动 Velmo。',
        detail: ytdlp.error });
    } else if (ytdlp.ageDays != null && ytdlp.ageDays > YTDLP_OLD_DAYS) {
      notices.push({ state: 'ytdlp-old', title: 'yt-dlp 已经 ' + ytdlp.ageDays + ' 天没有更新',
        text: '当前的 yt-dlp ' + ytdlp.version + ' 发布于 ' + ytdlp.released + '，超过了 ' + YTDLP_OLD_DAYS + ' 天。' +
              '视频网站经常变化，旧版本可能被网站拒绝，解析或下载会失败。请点击“更新 yt-dlp”，或安装最新版本。',
        detail: '' });
    }
    if (ffmpeg.version === '') {
      notices.push({ state: 'ffmpeg-missing', title: '找不到 ffmpeg',
        text: '没有 ffmpeg，画面和声音分开提供的视频无法合并（会留下两个文件），也无法转换为 MP3。' +
              '请安装 ffmpeg（Debian/Ubuntu：sudo apt install ffmpeg），或把它放进程序的 velmo-resources 文件夹。',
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

  function renderTools() {
    const ytdlp = toolPart(toolRecord, 'ytdlp');
    const ffmpeg = toolPart(toolRecord, 'ffmpeg');
    const notices = toolRecord == null ? [] : toolNotices(ytdlp, ffmpeg);
    if (toolRecord != null) {
      tools.line.textContent = 'yt-dlp ' + (ytdlp.version !== '' ? ytdlp.version : '未找到') +
        ' · ffmpeg ' + (ffmpeg.version !== '' ? shortVersion(ffmpeg.version) : '未找到');
      tools.line.title = 'yt-dlp：' + (ytdlp.path || '—') + (ytdlp.released !== '' ? '（发布于 ' + ytdlp.released + '）' : '') +
        '\nffmpeg：' + (ffmpeg.path || '—') + (ffmpeg.version !== '' ? '（' + ffmpeg.version + '）' : '');
      tools.line.dataset.kind = notices.length > 0 ? 'warn' : 'ok';
    }
    tools.notices.replaceChildren(...notices.map(renderNotice));
    tools.banner.dataset.states = notices.map((notice) => notice.state).join(' ');
    // Updating is offered for an old yt-dlp; its output stays in view until the next record says all is well.
    const offerUpdate = has('updateTool') && notices.some((notice) => notice.state === 'ytdlp-old');
    tools.update.hidden = !(offerUpdate || updating || !tools.log.hidden);
    tools.update.disabled = updating;
    tools.area.hidden = tools.update.hidden && tools.summary.hidden;
    tools.banner.hidden = notices.length === 0 && tools.area.hidden;
  }

  window.setTools = function (record) {
    toolRecord = record != null && typeof record === 'object' ? record : null;
    renderTools();
  };

  // yt-dlp's answers to -U, as it words them; the last matching line decides the summary.
  const UPDATE_SUMMARIES = [
    [/^Updated yt-dlp to/, 'yt-dlp 已更新到最新版本', 'ok'],
    [/is up to date/, 'yt-dlp 已经是最新版本', 'ok'],
    [/package manager|setup\.py|pip|manual build/i, '这个 yt-dlp 由软件包管理器安装，不能自行更新：请用安装它的方式更新（例如 sudo apt upgrade）', 'error'],
    [/Unable to write|Permission denied|administrator/i, '没有权限替换 yt-dlp 文件：请用安装它的方式更新，或把它放在可写的文件夹中', 'error'],
    [/Unable to (obtain version info|fetch updates|download)|network|timed out|Name or service not known|Connection/i,
      '无法连接到 yt-dlp 的发布网站：请检查网络后再试', 'error']
  ];

  function updateSummary(lines, exitStatus, error) {
    if (error !== '') return ['更新没有完成：' + error, 'error'];
    let found = null;
    for (const line of lines) {
      for (const [pattern, text, kind] of UPDATE_SUMMARIES) {
        if (pattern.test(line)) {
          found = [text, kind];
          break;
        }
      }
    }
    if (found) return found;
    return exitStatus === 0 ? ['yt-dlp 更新结束', 'ok'] : ['yt-dlp 更新失败（退出码 ' + exitStatus + '）', 'error'];
  }

  function showUpdateSummary(text, kind) {
    tools.summary.textContent = text;
    tools.summary.dataset.kind = kind;
    tools.summary.hidden = text === '';
  }

  function startUpdate() {
    if (updating) return;
    updating = true;
    updateLines = [];
    tools.log.textContent = '';
    tools.log.hidden = true;
    showUpdateSummary('正在更新 yt-dlp…', 'busy');
    tools.update.setAttribute('aria-busy', 'true');
    renderTools();
    call('updateTool').then((answer) => {
      if (answer != null && answer.ok === true) return;
      const msg = answer != null && typeof answer.msg === 'string' && answer.msg !== '' ? answer.msg : '无法开始更新';
      endUpdate(msg, 'error');
    }, (err) => endUpdate(errorText(err), 'error'));
  }

  function endUpdate(text, kind) {
    updating = false;
    tools.update.removeAttribute('aria-busy');
    showUpdateSummary(text, kind);
    renderTools();
  }

  window.toolUpdate = function (line) {
    updateLines.push(asText(line));
    if (updateLines.length > UPDATE_LOG_LINES) updateLines.shift();
    tools.log.textContent = updateLines.join('\n');
    tools.log.hidden = false;
    tools.log.scrollTop = tools.log.scrollHeight;
    renderTools();
  };

  window.toolUpdateEnd = function (exitStatus, error) {
    const [text, kind] = updateSummary(updateLines, Number(exitStatus), asText(error));
    endUpdate(text, kind);
  };

  tools.update.addEventListener('click', startUpdate);

  if (has('getTools')) {
    call('getTools').then((record) => {
      // A record that arrived through setTools meanwhile is as new or newer.
      if (record != null && toolRecord == null) window.setTools(record);
    }, () => {});
  } else {
    tools.line.hidden = true;
  }
