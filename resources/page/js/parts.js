/* global velmo, document */
// ---- choosing the parts of a video in several parts ----
// The native side ends a job with chooseParts when the link names a video in several
// parts, or a list's entries; each chosen one is then started as a download of its own,
// with its own link, or (an entry with no link of its own, marked by its item number) as
// that item of the list or the video at its link.

velmo.parts = (function () {
  const { $, el, asText } = velmo.core;
  const { showMessage } = velmo.hints;
  const { startJob, forgetJob } = velmo.rows;

  const partsEl = {
    dialog: $('parts'), text: $('parts-text'), items: $('parts-items'), msg: $('parts-msg'),
    all: $('parts-all'), first: $('parts-first'), cancel: $('parts-cancel'), start: $('parts-start'),
    title: $('parts-title'), invert: $('parts-invert'), range: $('parts-range'), rangePick: $('parts-range-pick'),
    filter: $('parts-filter')
  };
  // A list longer than this gets the filter box.
  const FILTER_FROM = 20;
  let offered = null;

  function durationText(value) {
    // A listing that names no duration gives none: it is not a duration of nothing.
    if (value == null || value === '') return '';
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

  // An entry the listing named no title for is named by its id (a video's, an episode's, an audio's).
  function entryTitle(part) {
    const title = asText(part.title);
    if (title !== '') return title;
    const id = /\/(?:video|bangumi\/play|cheese\/play|audio)\/((?:BV|av|ep|au)[0-9A-Za-z]+)/.exec(asText(part.link));
    return id === null ? asText(part.link) : id[1];
  }

  function partRow(part, index) {
    const li = document.createElement('li');
    const label = document.createElement('label');
    const box = document.createElement('input');
    box.type = 'checkbox';
    box.checked = part.chosen !== false;
    box.dataset.index = String(index);
    const number = document.createElement('span');
    number.className = 'part-number';
    number.textContent = 'P' + asText(part.number);
    const title = document.createElement('span');
    title.className = 'part-title';
    title.textContent = entryTitle(part);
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
    const list = offer.list != null && typeof offer.list === 'object' ? offer.list : null;
    offered = { audio: offer.audio === true, folder: asText(offer.folder), parts, isList: list !== null };
    if (list !== null) {
      const kind = asText(list.kind) || '列表';
      const title = asText(list.title);
      partsEl.title.textContent = '选择要下载的视频';
      partsEl.text.textContent = '这个' + kind + (title === '' ? '' : '“' + title + '”') + '共有 ' + parts.length +
        ' 个视频，每个选中的视频单独下载。';
    } else {
      partsEl.title.textContent = '选择要下载的分集';
      partsEl.text.textContent = '这个视频共有 ' + parts.length + ' 个分集，每个选中的分集单独下载。';
    }
    partsEl.first.hidden = list !== null;
    partsEl.filter.value = '';
    partsEl.filter.hidden = parts.length <= FILTER_FROM;
    partsEl.range.value = '';
    partsEl.items.replaceChildren(...parts.map(partRow));
    updateStart();
    if (!partsEl.dialog.open) partsEl.dialog.showModal();
    partsEl.start.focus();
  }

  // Each action changes only the rows the filter shows.
  function shownBoxes() {
    return partBoxes().filter((box) => !box.closest('li').hidden);
  }

  function setAll(checked) {
    if (checked === 'first') partBoxes().forEach((box, index) => { box.checked = index === 0; });
    else shownBoxes().forEach((box) => { box.checked = checked; });
    updateStart();
  }

  function invert() {
    shownBoxes().forEach((box) => { box.checked = !box.checked; });
    updateStart();
  }

  // "3-10", "5" or "3-10, 15": the numbers shown before the titles.
  function pickRange() {
    const wanted = new Set();
    for (const piece of partsEl.range.value.split(/[,，\s]+/)) {
      const match = /^(\d{1,5})(?:[-~—–](\d{1,5}))?$/.exec(piece);
      if (match === null) continue;
      const from = Number(match[1]);
      const to = match[2] === undefined ? from : Number(match[2]);
      for (let n = Math.min(from, to); n <= Math.max(from, to) && wanted.size < 10000; n++) wanted.add(n);
    }
    if (wanted.size === 0) {
      showMessage(partsEl.msg, '请按“3-10”或“5”的样子写出序号。', 'error');
      return;
    }
    partBoxes().forEach((box) => {
      box.checked = wanted.has(Number(offered.parts[Number(box.dataset.index)].number));
    });
    updateStart();
  }

  function applyFilter() {
    const wanted = partsEl.filter.value.trim().toLowerCase();
    for (const li of partsEl.items.children) {
      li.hidden = wanted !== '' && !li.textContent.toLowerCase().includes(wanted);
    }
  }

  // Starts the chosen parts one after another, so that their rows appear in order.
  async function startChosen() {
    if (offered == null) return;
    const { audio, folder, parts, isList } = offered;
    const chosen = partBoxes().filter((box) => box.checked).map((box) => parts[Number(box.dataset.index)]);
    if (chosen.length === 0) return updateStart();
    offered = null;
    partsEl.dialog.close();
    let failed = '';
    for (const part of chosen) {
      const answer = await startJob({ input: asText(part.link), item: part.item, audio, folder }, 'download');
      if (!answer.ok) failed = answer.msg;
    }
    if (failed !== '') showMessage(el.linkMsg, failed, 'error');
    else showMessage(el.linkMsg, '已开始下载 ' + chosen.length + (isList ? ' 个视频' : ' 个分集') + '，进度见下方。', 'ok');
  }

  partsEl.items.addEventListener('change', updateStart);
  partsEl.all.addEventListener('click', () => setAll(true));
  partsEl.first.addEventListener('click', () => setAll('first'));
  partsEl.invert.addEventListener('click', invert);
  partsEl.rangePick.addEventListener('click', pickRange);
  partsEl.range.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' && !event.isComposing) {
      event.preventDefault();
      pickRange();
    }
  });
  partsEl.filter.addEventListener('input', applyFilter);
  partsEl.start.addEventListener('click', startChosen);
  partsEl.cancel.addEventListener('click', () => { offered = null; partsEl.dialog.close(); });
  partsEl.dialog.addEventListener('close', () => {
    offered = null;
    if (document.activeElement == null || document.activeElement === document.body) el.link.focus();
  });

  return { chooseParts };
})();
