/* global velmo */
// ---- what a progress report says ----
// The native side reports setProgress(pct, phase, detail, speed, eta[, jobId[, state]]).
// `state` ({stage, title, duration, resolution}) says where the job is; a program that
// does not send it is read from the texts its stages are shown with.

velmo.report = (function () {
  const { asText } = velmo.core;
  const FOUND_PREFIX = '📺 已找到: ';
  const CANCELLED_PHASE = '⏹ 已取消';

  function isJobId(id) {
    return (typeof id === 'number' && Number.isFinite(id)) || (typeof id === 'string' && id !== '');
  }

  // The page's stages: 'failed', 'cancelled', 'done', 'found' (the video was looked up) or
  // 'running'. `title` and `facts` are null unless the report is the one that names the video.
  const STAGES = { queued: 'running', probing: 'running', found: 'found', downloading: 'running', postprocessing: 'running',
                   verifying: 'running', done: 'done', failed: 'failed', cancelled: 'cancelled' };

  // Null for anything but a state with a stage this page knows.
  function stateFromData(state) {
    if (state === null || typeof state !== 'object' || !Object.hasOwn(STAGES, state.stage)) return null;
    const stage = STAGES[state.stage];
    if (stage !== 'found') return { stage, title: null, facts: null };
    const seconds = state.duration;
    const facts = [typeof seconds === 'number' && Number.isFinite(seconds) && seconds >= 0 ? clock(seconds) : '',
                   asText(state.resolution)].filter((text) => text !== '').join(' · ');
    return { stage, title: asText(state.title), facts };
  }

  function stateFromText(value, phaseText, detailText) {
    const found = phaseText.startsWith(FOUND_PREFIX);
    const stage = phaseText.startsWith('❌') ? 'failed' : phaseText === CANCELLED_PHASE ? 'cancelled'
      : value >= 100 ? 'done' : found ? 'found' : 'running';
    return { stage, title: found ? phaseText.slice(FOUND_PREFIX.length).trim() : null,
             facts: found ? probeFacts(detailText) : null };
  }

  // "时长 213s · 清晰度 1920x1080" → "3:33 · 1920x1080"; other texts are shown as they are.
  function probeFacts(detail) {
    const match = /^时长 (.*)s · 清晰度 (.*)$/.exec(detail);
    if (match === null) return detail;
    const seconds = Number(match[1]);
    const duration = match[1] !== '' && Number.isFinite(seconds) && seconds >= 0 ? clock(seconds) : match[1];
    return duration + ' · ' + match[2];
  }

  function clock(total) {
    const s = Math.round(total);
    const two = (n) => String(n).padStart(2, '0');
    const hours = Math.floor(s / 3600);
    const minutes = Math.floor((s % 3600) / 60);
    return hours > 0 ? hours + ':' + two(minutes) + ':' + two(s % 60) : minutes + ':' + two(s % 60);
  }

  function readReport(pct, phase, detail, speed, eta, state) {
    let value = Number(pct);
    if (!Number.isFinite(value)) value = 0;
    const phaseText = asText(phase);
    const detailText = asText(detail);
    return { value, phaseText, detailText, speedText: asText(speed), etaText: asText(eta),
             ...(stateFromData(state) ?? stateFromText(value, phaseText, detailText)) };
  }

  return { isJobId, readReport };
})();
