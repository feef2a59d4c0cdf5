/* global velmo, document, setTimeout, clearTimeout */
// ---- a tool run: a yt-dlp update, an install from a file, going back; fetching ffmpeg ----
// A program that keeps its own yt-dlp reports a run, started here or on its own
// (automatic), with toolInstallProgress(record) and toolInstallEnd(record), and then
// calls toolUpdateEnd for pages that know only yt-dlp's -U. A record's tool says whose
// run it is ("ffmpeg": no toolUpdateEnd follows; older programs name none: yt-dlp). An older program streams
// -U's lines (toolUpdate) and ends with toolUpdateEnd(exitStatus, error). Every
// element of class tool-run (the banner's and the settings dialog's) shows the same run.

velmo.toolRun = (function () {
  const { $, call, errorText, asText } = velmo.core;

  const UPDATE_LOG_LINES = 200;
  // What an automatic run did is news for a moment: the version in use stays in the header
  // line, and a yt-dlp that needs the user keeps its notice.
  const AUTOMATIC_SUMMARY_MS = 8000;
  const INSTALL_KINDS = { installed: 'ok', up_to_date: 'ok', rolled_back: 'ok', refused: 'error', failed: 'error' };
  const RUN_NOT_STARTED = { updateTool: '无法开始更新', rollbackTool: '无法用回上一版', installToolFromFile: '无法从文件安装',
                            installFfmpeg: '无法开始获取 ffmpeg' };
  const toolRun = {
    active: false, automatic: false, trigger: null,
    heard: false,         // the program has reported on this run
    installEnded: false,  // the toolUpdateEnd that follows a toolInstallEnd only closes the run
    progress: null, summary: '', kind: '', detail: '', lines: [], summaryTimer: 0
  };

  function makeToolRunView(root) {
    const summary = document.createElement('p');
    summary.id = root.dataset.prefix + '-summary';
    summary.className = 'tool-run-summary';
    summary.setAttribute('role', 'status');
    summary.setAttribute('aria-live', 'polite');
    const meter = document.createElement('div');
    meter.className = 'tool-run-meter';
    const bar = document.createElement('progress');
    bar.setAttribute('aria-labelledby', summary.id);
    const amount = document.createElement('span');
    amount.className = 'tool-run-amount';
    meter.append(bar, amount);
    const detail = document.createElement('p');
    detail.className = 'tool-run-detail';
    root.append(summary, meter, detail);
    return { summary, meter, bar, amount, detail };
  }

  const toolRunViews = [...document.querySelectorAll('.tool-run')].map(makeToolRunView);
  const log = $('tools-update-log');
  // The tools' banner draws everything around a run, and knows whether a failure has a notice beside it.
  let redraw = () => {};
  let failureHasNotice = () => false;

  function attach(redrawTools, noticeExplainsFailure) {
    redraw = redrawTools;
    failureHasNotice = noticeExplainsFailure;
  }

  function running() {
    return toolRun.active;
  }

  // A run the user started, or the output of the last one, keeps its button in view.
  function userRunShown() {
    return (toolRun.active && !toolRun.automatic) || !log.hidden;
  }

  function byteText(bytes) {
    return bytes < 1048576 ? Math.round(bytes / 1024) + ' KB' : (bytes / 1048576).toFixed(1) + ' MB';
  }

  // Draws the run into every view; answers whether there is anything to see.
  function renderToolRun() {
    const progress = toolRun.active ? toolRun.progress : null;
    for (const view of toolRunViews) {
      // Rewriting an unchanged live region would announce it again with every report.
      if (view.summary.textContent !== toolRun.summary) view.summary.textContent = toolRun.summary;
      view.summary.dataset.kind = toolRun.kind;
      view.summary.hidden = toolRun.summary === '';
      view.meter.hidden = progress === null;
      if (progress !== null) {
        if (progress.total === null) {
          view.bar.removeAttribute('value');
        } else {
          view.bar.max = progress.total;
          view.bar.value = Math.min(progress.received, progress.total);
        }
        view.amount.textContent = progress.total !== null ? byteText(progress.received) + ' / ' + byteText(progress.total)
          : progress.received > 0 ? byteText(progress.received) : '';
      }
      view.detail.textContent = toolRun.detail;
      view.detail.hidden = toolRun.detail === '';
    }
    return toolRun.summary !== '' || progress !== null;
  }

  function showRunSummary(text, kind, detail) {
    toolRun.summary = text;
    toolRun.kind = kind;
    toolRun.detail = detail;
  }

  function beginRun(automatic) {
    clearTimeout(toolRun.summaryTimer);
    Object.assign(toolRun, { active: true, automatic, heard: false, installEnded: false, progress: null });
  }

  function clearRunLog(busyText) {
    toolRun.lines = [];
    log.textContent = '';
    log.hidden = true;
    showRunSummary(busyText, 'busy', '');
  }

  function endRun(text, kind, detail) {
    if (toolRun.trigger !== null) toolRun.trigger.removeAttribute('aria-busy');
    Object.assign(toolRun, { active: false, trigger: null, progress: null });
    showRunSummary(text, kind, detail);
    redraw();
  }

  // `choosesFirst`: the program first lets the user pick a file; until it says the run
  // started, what is shown stays, and a cancelled choice leaves it so.
  function startToolRun(operation, trigger, busyText, choosesFirst = false) {
    if (toolRun.active) return;
    beginRun(false);
    toolRun.trigger = trigger;
    trigger.setAttribute('aria-busy', 'true');
    if (!choosesFirst) clearRunLog(busyText);
    redraw();
    call(operation).then((answer) => {
      const msg = answer != null && typeof answer.msg === 'string' ? answer.msg : '';
      if (answer != null && answer.ok === true) {
        if (choosesFirst && toolRun.active && !toolRun.heard) {
          clearRunLog(busyText);
          redraw();
        }
      } else if (choosesFirst && msg === '') {
        endRun(toolRun.summary, toolRun.kind, toolRun.detail);
      } else {
        endRun(msg !== '' ? msg : RUN_NOT_STARTED[operation], 'error', '');
      }
    }, (err) => endRun(errorText(err), 'error', ''));
  }

  function toolInstallProgress(record) {
    const report = record != null && typeof record === 'object' ? record : {};
    if (!toolRun.active) {
      // A run the program started on its own.
      beginRun(report.automatic === true);
      showRunSummary('', '', '');
    }
    toolRun.heard = true;
    const received = Number(report.received);
    const total = report.total == null ? NaN : Number(report.total);
    toolRun.progress = { received: Number.isFinite(received) && received > 0 ? received : 0,
                         total: Number.isFinite(total) && total > 0 ? total : null };
    const phase = asText(report.phase);
    if (phase !== '') showRunSummary(phase, 'busy', '');
    redraw();
  }

  function toolInstallEnd(record) {
    const end = record != null && typeof record === 'object' ? record : {};
    const automatic = end.automatic === true;
    const ffmpeg = end.tool === 'ffmpeg';
    const kind = INSTALL_KINDS[end.status] || 'error';
    toolRun.installEnded = !automatic && !ffmpeg;
    if (automatic && end.status === 'up_to_date') {
      endRun('', '', '');
      return;
    }
    const message = asText(end.message);
    const name = ffmpeg ? 'ffmpeg ' : 'yt-dlp ';
    const fallback = kind === 'ok' ? name + asText(end.version) + ' 可以使用' : ffmpeg ? 'ffmpeg 没有安装' : 'yt-dlp 没有更新';
    endRun(message !== '' ? message : fallback, kind, asText(end.detail));
    if (automatic) {
      toolRun.summaryTimer = setTimeout(() => {
        // A failure stays beside the notice it explains.
        if (toolRun.active || (kind === 'error' && failureHasNotice())) return;
        showRunSummary('', '', '');
        redraw();
      }, AUTOMATIC_SUMMARY_MS);
    }
  }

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

  function toolUpdate(line) {
    toolRun.heard = true;
    toolRun.lines.push(asText(line));
    if (toolRun.lines.length > UPDATE_LOG_LINES) toolRun.lines.shift();
    log.textContent = toolRun.lines.join('\n');
    log.hidden = false;
    log.scrollTop = log.scrollHeight;
    redraw();
  }

  function toolUpdateEnd(exitStatus, error) {
    if (toolRun.installEnded) {
      toolRun.installEnded = false;
      return;
    }
    const [text, kind] = updateSummary(toolRun.lines, Number(exitStatus), asText(error));
    endRun(text, kind, '');
  }

  return { attach, running, userRunShown, renderToolRun, startToolRun,
           toolInstallProgress, toolInstallEnd, toolUpdate, toolUpdateEnd };
})();
