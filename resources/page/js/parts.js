/* global velmo, document */
// ---- choosing the parts of a video in several parts ----
// The native side ends a job with chooseParts when the link names a video in several
// parts; each chosen part is then started as a download of its own, with its own link.

velmo.parts = (function () {
  const { $, el, asText } = velmo.core;
  const { showMessage } = velmo.hints;
  const { startJob, forgetJob } = velmo.rows;

  const partsEl = {
    dialog: $('parts'), text: $('parts-text'), items: $('parts-items'), msg: $('parts-msg'),
    all: $('parts-all'), first: $('parts-first'), cancel: $('parts-cancel'), start: $('parts-start')
  };
  let offered = null;

  function durationText(value) {
    const seconds = Number(value);
    if (!Number.isFinite(seconds) || seconds < 0) return '';
    const whole = Math.round(seconds);
    const s = String(whole % 60).padStart(2, '0');
    const m = Math.floor(whole / 60);
    return m >= 60 ? Math.floor(m / 60) + ':' + String(m % 60).padStart(2, '0') + ':' + s : m + ':' + s;
  }

  function partBoxes() {
    return Array.from(partsEl.items.querySelectorAll('input[type=checkbox]'));
  }

  function updateStart() {
    const chosen = partBoxes().filter((box) => box.checked).length;
    partsEl.start.textContent = '下载所选 (' + chosen + ')';
    partsEl.start.disabled = chosen === 0;
    showMessage(partsEl.msg, chosen === 0 ? '请至少选择一个分集。' : '', chosen === 0 ? 'error' : '');
  }

  function partRow(part, index) {
    const li = document.createElement('li');
    const label = document.createElement('label');
    const box = document.createElement('input');
    box.type = 'checkbox';
    box.checked = true;
    box.dataset.index = String(index);
    const number = document.createElement('span');
    number.className = 'part-number';
    number.textContent = 'P' + asText(part.number);
    const title = document.createElement('span');
    title.className = 'part-title';
    title.textContent = asText(part.title);
    const duration = document.createElement('span');
    duration.className = 'part-duration';
    duration.textContent = durationText(part.duration);
    label.append(box, number, title, duration);
    li.appendChild(label);
    return li;
  }

  function chooseParts(offer, jobId) {
    forgetJob(jobId);
    const parts = offer != null && Array.isArray(offer.parts) ? offer.parts : [];
    if (parts.length === 0) return;
    offered = { audio: offer.audio === true, folder: asText(offer.folder), parts };
    partsEl.text.textContent = '这个视频共有 ' + parts.length + ' 个分集，每个选中的分集单独下载。';
    partsEl.items.replaceChildren(...parts.map(partRow));
    updateStart();
    if (!partsEl.dialog.open) partsEl.dialog.showModal();
    partsEl.start.focus();
  }

  function setAll(checked) {
    partBoxes().forEach((box, index) => { box.checked = checked === 'first' ? index === 0 : checked; });
    updateStart();
  }

  // Starts the chosen parts one after another, so that their rows appear in order.
  async function startChosen() {
    if (offered == null) return;
    const { audio, folder, parts } = offered;
    const chosen = partBoxes().filter((box) => box.checked).map((box) => parts[Number(box.dataset.index)]);
    if (chosen.length === 0) return updateStart();
    offered = null;
    partsEl.dialog.close();
    let failed = '';
    for (const part of chosen) {
      const answer = await startJob({ input: asText(part.link), audio, folder }, 'download');
      if (!answer.ok) failed = answer.msg;
    }
    if (failed !== '') showMessage(el.linkMsg, failed, 'error');
    else showMessage(el.linkMsg, '已开始下载 ' + chosen.length + ' 个分集，进度见下方。', 'ok');
  }

  partsEl.items.addEventListener('change', updateStart);
  partsEl.all.addEventListener('click', () => setAll(true));
  partsEl.first.addEventListener('click', () => setAll('first'));
  partsEl.start.addEventListener('click', startChosen);
  partsEl.cancel.addEventListener('click', () => { offered = null; partsEl.dialog.close(); });
  partsEl.dialog.addEventListener('close', () => {
    offered = null;
    if (document.activeElement == null || document.activeElement === document.body) el.link.focus();
  });

  return { chooseParts };
})();
