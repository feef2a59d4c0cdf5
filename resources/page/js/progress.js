/* global velmo, performance, setTimeout, requestAnimationFrame */
// ---- drawing progress reports (reports of parallel jobs interleave) ----

velmo.progress = (function () {
  const { $, el } = velmo.core;
  const { showErrorHint } = velmo.hints;

  function formatPercent(value) {
    return (Math.round(value * 10) / 10) + '%';
  }

  // Reports can arrive a thousand times a second from parallel jobs. Each call is taken
  // at once (errors are announced at once), but every view is redrawn with its latest
  // report at most every REDRAW_MS: repainting on every frame kept WebKit busy
  // enough to delay clicks and bridge calls by tens of milliseconds.
  const REDRAW_MS = 100;
  const pendingDraws = new Map();
  let redrawQueued = false;
  let lastRedraw = -Infinity;

  function queueDraw(view, report) {
    pendingDraws.set(view, report);
    if (redrawQueued) return;
    redrawQueued = true;
    const wait = Math.max(0, lastRedraw + REDRAW_MS - performance.now());
    setTimeout(() => requestAnimationFrame(drawPending), wait);
  }

  function drawPending() {
    redrawQueued = false;
    lastRedraw = performance.now();
    for (const [view, report] of pendingDraws) drawReport(view, report);
    pendingDraws.clear();
  }

  // A view that has left the page is not drawn again.
  function dropDraw(view) {
    pendingDraws.delete(view);
  }

  // Texts are written only when they differ: with many rows, every write costs WebKit a layout.
  function setText(target, text) {
    if (target.textContent !== text) target.textContent = text;
  }

  function showStat(target, prefix, value) {
    setText(target, value === '' ? '' : prefix + value);
    if (target.hidden !== (value === '')) target.hidden = value === '';
  }

  // A view: the elements one report is drawn into (the shared panel, or one download's row).
  function drawReport(view, { value, phaseText, detailText, speedText, etaText, stage }) {
    const isError = stage === 'failed';
    const width = Math.min(100, Math.max(0, value));
    view.barFill.style.width = width + '%';
    view.bar.setAttribute('aria-valuenow', String(width));
    setText(view.pct, formatPercent(value));
    setText(view.phase, phaseText);
    if (view.phase.title !== phaseText) view.phase.title = phaseText;
    setText(view.detail, detailText);
    if (view.detail.title !== detailText) view.detail.title = detailText;
    showStat(view.speed, '速度 ', speedText);
    showStat(view.eta, '剩余 ', etaText);
    // The report keeps its own words; a well-known failure gets a hint of the page's own below it.
    if (view.hint) showErrorHint(view.hint, isError ? detailText : '');
    view.box.classList.toggle('is-error', isError);
    view.box.classList.toggle('is-done', !isError && value >= 100);
  }

  const sharedView = { box: el.progress, bar: el.bar, barFill: el.barFill, pct: el.pct, phase: el.phase,
                       detail: el.detail, speed: el.speed, eta: el.eta, hint: $('hint') };

  function announceError(report, prefix) {
    const text = report.detailText === '' ? report.phaseText : report.phaseText + '：' + report.detailText;
    el.announce.textContent = prefix + text;
  }

  // A report without a job's id: the shared panel.
  function showSharedReport(report) {
    queueDraw(sharedView, report);
    if (report.stage === 'failed') announceError(report, '');
  }

  return { queueDraw, dropDraw, announceError, showSharedReport };
})();
