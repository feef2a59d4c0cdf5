  // ---- progress reports (called by the native side; reports of parallel jobs interleave) ----

  function formatPercent(value) {
    return (Math.round(value * 10) / 10) + '%';
  }

  function showStat(target, prefix, value) {
    target.textContent = value === '' ? '' : prefix + value;
    target.hidden = value === '';
  }

  // Reports can arrive a thousand times a second from parallel jobs. Each call is taken
  // at once (errors are announced at once), but the panel is redrawn with the latest
  // report at most every REDRAW_MS: repainting it on every frame kept WebKit busy
  // enough to delay clicks and bridge calls by tens of milliseconds.
  const REDRAW_MS = 100;
  let latestReport = null;
  let redrawQueued = false;
  let lastRedraw = -Infinity;

  function queueRedraw() {
    if (redrawQueued) return;
    redrawQueued = true;
    const wait = Math.max(0, lastRedraw + REDRAW_MS - performance.now());
    setTimeout(() => requestAnimationFrame(drawLatestReport), wait);
  }

  function drawLatestReport() {
    redrawQueued = false;
    lastRedraw = performance.now();
    const { value, phaseText, detailText, speedText, etaText, isError } = latestReport;
    const width = Math.min(100, Math.max(0, value));
    el.barFill.style.width = width + '%';
    el.bar.setAttribute('aria-valuenow', String(width));
    el.pct.textContent = formatPercent(value);
    el.phase.textContent = phaseText;
    el.phase.title = phaseText;
    el.detail.textContent = detailText;
    el.detail.title = detailText;
    showErrorHint($('hint'), isError ? detailText : '');
    showStat(el.speed, '速度 ', speedText);
    showStat(el.eta, '剩余 ', etaText);
    el.progress.classList.toggle('is-error', isError);
    el.progress.classList.toggle('is-done', !isError && value >= 100);
  }

  window.setProgress = function (pct, phase, detail, speed, eta) {
    let value = Number(pct);
    if (!Number.isFinite(value)) value = 0;
    const phaseText = asText(phase);
    const detailText = asText(detail);
    const isError = phaseText.startsWith('❌');
    latestReport = { value, phaseText, detailText, speedText: asText(speed), etaText: asText(eta), isError };
    queueRedraw();
    if (isError) el.announce.textContent = detailText === '' ? phaseText : phaseText + '：' + detailText;
  };
