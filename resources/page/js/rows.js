/* global velmo, document */
// ---- one row per download job (reports that carry the job's id) ----

velmo.rows = (function () {
  const { $, el, has, call, errorText, asText } = velmo.core;
  const { isJobId } = velmo.report;
  const { queueDraw, dropDraw, announceError } = velmo.progress;
  const jobList = $('jobs');
  const jobStatus = $('jobs-status');
  const rows = new Map();
  // Jobs whose row has left: a late answer or report must not bring back a row that never ends.
  const goneJobs = new Set();
  let sharedPanelUsed = false;
  let rowsShown = false;
  let rowsMade = 0;

  function say(text) {
    jobStatus.textContent = text;
  }

  // The shared panel serves calls without an id; while rows are shown and no such call came, it steps aside.
  function refreshPanel() {
    const hasRows = rows.size > 0;
    jobList.hidden = !hasRows;
    el.progress.classList.toggle('rows-only', hasRows && !sharedPanelUsed);
    if (hasRows) rowsShown = true;
    if (!hasRows && rowsShown && !sharedPanelUsed) {
      el.phase.textContent = '没有进行中的下载';
      el.phase.title = '';
    }
  }

  function button(text, className, label, onClick) {
    const b = document.createElement('button');
    b.type = 'button';
    b.className = className;
    b.textContent = text;
    b.setAttribute('aria-label', label);
    b.addEventListener('click', onClick);
    return b;
  }

  function part(tag, className) {
    const node = document.createElement(tag);
    node.className = className;
    return node;
  }

  function rowName(row) {
    if (row.title !== '') return row.title;
    if (row.start !== null && row.start.input.trim() !== '') return row.start.input.trim();
    return '下载 #' + row.key;
  }

  // The name a job's row shows, or '' when the job has no row.
  function jobName(jobId) {
    const row = isJobId(jobId) ? rows.get(String(jobId)) : undefined;
    return row === undefined ? '' : rowName(row);
  }

  function createRow(key, jobId) {
    const li = part('li', 'job');
    const nameId = 'job-name-' + (++rowsMade);
    const head = part('div', 'job-head');
    const name = part('span', 'job-name');
    name.id = nameId;
    const meta = part('span', 'job-meta');
    const pct = part('span', 'pct');
    pct.textContent = '0%';
    const actions = part('span', 'job-actions');
    head.append(name, meta, pct, actions);
    const bar = part('div', 'bar');
    bar.setAttribute('role', 'progressbar');
    bar.setAttribute('aria-labelledby', nameId);
    bar.setAttribute('aria-valuemin', '0');
    bar.setAttribute('aria-valuemax', '100');
    bar.setAttribute('aria-valuenow', '0');
    const barFill = part('div', 'bar-fill');
    bar.appendChild(barFill);
    const line = part('div', 'job-line');
    const phase = part('p', 'phase');
    const stats = part('p', 'stats');
    const speed = part('span', '');
    const eta = part('span', '');
    speed.hidden = true;
    eta.hidden = true;
    stats.append(speed, eta);
    const detail = part('p', 'detail');
    line.append(phase, detail, stats);
    const hint = part('p', 'hint');
    hint.hidden = true;
    li.append(head, bar, line, hint);
    li.setAttribute('aria-labelledby', nameId);

    const row = { key, jobId, start: null, title: '', ended: false, li, name, meta, actions,
                  view: { box: li, bar, barFill, pct, phase, detail, speed, eta, hint } };
    row.cancel = button('取消', 'quiet job-cancel', '', () => cancelRow(row));
    row.retry = button('重试', 'quiet job-retry', '', () => retryRow(row));
    row.remove = button('移除', 'quiet job-remove', '', () => removeRow(row, true));
    actions.append(row.cancel, row.retry, row.remove);
    rows.set(key, row);
    jobList.prepend(li);
    refreshRow(row);
    refreshPanel();
    return row;
  }

  function refreshRow(row) {
    const name = rowName(row);
    row.name.textContent = name;
    row.name.title = name;
    row.cancel.setAttribute('aria-label', '取消下载：' + name);
    row.retry.setAttribute('aria-label', '重试：' + name);
    row.remove.setAttribute('aria-label', '移除：' + name);
    const focusWasHere = row.actions.contains(document.activeElement);
    row.cancel.hidden = row.ended || !has('cancel');
    row.retry.hidden = !row.ended || row.start === null || !has('download');
    row.remove.hidden = !row.ended;
    if (focusWasHere && document.activeElement !== null && document.activeElement.hidden) {
      (row.retry.hidden ? row.remove : row.retry).focus();
    }
  }

  function rowFor(jobId) {
    const key = String(jobId);
    return rows.get(key) || createRow(key, jobId);
  }

  // A job that ended by offering the parts of its video leaves no row behind.
  function forgetJob(jobId) {
    if (!isJobId(jobId)) return;
    const row = rows.get(String(jobId));
    if (row !== undefined) removeRow(row, false);
    else goneJobs.add(String(jobId));
  }

  // Keyboard focus inside a leaving row moves to a neighbour, else to the link field.
  function removeRow(row, byUser) {
    if (rows.get(row.key) !== row) return;
    const hadFocus = row.li.contains(document.activeElement);
    const next = row.li.nextElementSibling || row.li.previousElementSibling;
    rows.delete(row.key);
    goneJobs.add(row.key);
    dropDraw(row.view);
    row.li.remove();
    refreshPanel();
    if (hadFocus) {
      const target = next === null ? null : [...next.querySelectorAll('button')].find((b) => !b.hidden);
      (target || el.link).focus();
    }
    if (byUser) say('已移除：' + rowName(row));
  }

  function cancelRow(row) {
    row.cancel.disabled = true;
    call('cancel', row.jobId).then((accepted) => {
      if (accepted !== true) row.cancel.disabled = false;
    }, (err) => {
      row.cancel.disabled = false;
      say('无法取消：' + errorText(err));
    });
  }

  // The same input, mode and folder as a new job; the failed row gives way to the new one.
  function retryRow(row) {
    if (row.start === null) return;
    const start = row.start;
    row.retry.disabled = true;
    startJob(start).then((answer) => {
      row.retry.disabled = false;
      if (answer.ok) {
        removeRow(row, false);
        say('已重新开始：' + start.input.trim());
        return;
      }
      row.view.detail.textContent = answer.msg;
      row.view.detail.title = answer.msg;
      el.announce.textContent = rowName(row) + '：' + answer.msg;
    });
  }

  function itemOf(start) {
    return Number.isInteger(start.item) && start.item > 0 ? start.item : 0;
  }

  // Answers {ok, msg}; a started job's row is there (or made) when it resolves.
  // A program that can offer the parts of a video in several parts is asked to, unless
  // `operation` names the plain download (a part's own link). An entry of a list
  // chosen by its place (`start.item`) starts as that entry, a retry too.
  function startJob(start, operation) {
    const item = itemOf(start);
    const answered = item > 0
      ? call('downloadListItem', start.input, item, start.audio, start.folder)
      : call(operation || (has('downloadChoosingParts') ? 'downloadChoosingParts' : 'download'),
        start.input, start.audio, start.folder);
    return answered.then((answer) => {
      if (answer != null && answer.ok === true) {
        if (isJobId(answer.id)) noteStartedJob(answer.id, start);
        return { ok: true, msg: '' };
      }
      const msg = answer != null && typeof answer.msg === 'string' && answer.msg !== '' ? answer.msg : '无法开始下载';
      return { ok: false, msg };
    }, (err) => ({ ok: false, msg: errorText(err) }));
  }

  // Reports may reach the page before the answer to `download`: the row may already be there.
  function noteStartedJob(jobId, start) {
    if (goneJobs.has(String(jobId))) return;
    const row = rowFor(jobId);
    row.start = { input: asText(start.input), item: itemOf(start), audio: start.audio === true, folder: asText(start.folder) };
    refreshRow(row);
  }

  function takeJobReport(jobId, report) {
    if (goneJobs.has(String(jobId))) return;
    const row = rowFor(jobId);
    const failed = report.stage === 'failed';
    // A thousand reports a second may arrive: the row's names and buttons change only when its state does.
    let changed = row.ended !== failed;
    if (report.title !== null) {
      row.title = report.title;
      row.meta.textContent = report.facts;
      row.meta.title = row.meta.textContent;
      changed = true;
    }
    if (failed) {
      announceError(report, rowName(row) + '：');
    } else if (report.stage === 'cancelled') {
      removeRow(row, false);
      say('已取消：' + rowName(row));
      return;
    } else if (report.stage === 'done') {
      removeRow(row, false);
      say('下载完成：' + rowName(row));
      return;
    }
    row.ended = failed;
    if (changed) refreshRow(row);
    queueDraw(row.view, report);
  }

  // A report without a job's id: from now on the shared panel stays in view beside the rows.
  function useSharedPanel() {
    if (sharedPanelUsed) return;
    sharedPanelUsed = true;
    refreshPanel();
  }

  // A finished job's item ends its row, even when its last report was missed.
  function endFinishedJob(jobId) {
    if (isJobId(jobId) && rows.has(String(jobId)) && !rows.get(String(jobId)).ended) {
      removeRow(rows.get(String(jobId)), false);
    }
  }

  refreshPanel();

  return { startJob, forgetJob, jobName, takeJobReport, useSharedPanel, endFinishedJob };
})();
