/* global velmo, Event */
// ---- starting a download ----

(function () {
  const { el, has, call, asText, errorText } = velmo.core;
  const { showMessage } = velmo.hints;
  const { startJob } = velmo.rows;

  let starting = false;

  // What the field holds, as the native side reads it: one record per link or id,
  // {text, link} to start or {text, refused}. A program without readLinks, or text with
  // neither, starts the text as typed, and the native side does its own trimming.
  async function piecesOf(input) {
    if (!has('readLinks')) return [{ text: input, link: input }];
    const pieces = await call('readLinks', input);
    const read = Array.isArray(pieces) ? pieces.filter((piece) => piece != null) : [];
    if (read.length === 0) return [{ text: input, link: input }];
    return read.map((piece) => (typeof piece.link === 'string' && piece.link !== ''
      ? { text: asText(piece.text), link: piece.link }
      : { text: asText(piece.text), refused: asText(piece.refused) || '无法开始下载' }));
  }

  async function startDownload() {
    if (starting) return;
    starting = true;
    el.start.setAttribute('aria-busy', 'true');
    el.link.removeAttribute('aria-invalid');
    showMessage(el.linkMsg, '', '');
    try {
      let pieces;
      try {
        pieces = await piecesOf(el.link.value);
      } catch (err) {
        pieces = [{ text: el.link.value, refused: errorText(err) }];
      }
      const refused = [];
      let message = '';
      for (const piece of pieces) {
        const answer = 'refused' in piece ? { ok: false, msg: piece.refused }
          : await startJob({ input: piece.link, audio: el.audio.checked, folder: el.folder.value });
        if (!answer.ok) {
          refused.push(piece.text);
          message = answer.msg;
        }
      }
      // What could not start stays in the field, to be mended and started again.
      el.link.value = pieces.length > 1 ? refused.join(' ') : (refused.length === 0 ? '' : el.link.value);
      if (refused.length === 0) {
        showMessage(el.linkMsg, pieces.length > 1 ? '已开始 ' + pieces.length + ' 个下载，进度见下方。' : '已开始下载，进度见下方。', 'ok');
      } else {
        el.link.setAttribute('aria-invalid', 'true');
        showMessage(el.linkMsg, pieces.length > 1 ? (pieces.length - refused.length) + ' 个已开始；未能开始：' + message : message, 'error');
      }
    } finally {
      starting = false;
      el.start.removeAttribute('aria-busy');
    }
  }

  el.start.addEventListener('click', startDownload);
  el.link.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' && !event.isComposing) {
      event.preventDefault();
      startDownload();
    }
  });
  // A text field drops the line breaks of pasted text, which would run the links of a
  // pasted list together: they become spaces instead.
  el.link.addEventListener('paste', (event) => {
    const pasted = event.clipboardData ? event.clipboardData.getData('text') : '';
    if (!/[\r\n]/.test(pasted)) return;
    event.preventDefault();
    const text = pasted.replace(/\s*[\r\n]+\s*/g, ' ').trim();
    el.link.setRangeText(text, el.link.selectionStart, el.link.selectionEnd, 'end');
    el.link.dispatchEvent(new Event('input', { bubbles: true }));
  });
  el.link.addEventListener('input', () => {
    el.link.removeAttribute('aria-invalid');
    showMessage(el.linkMsg, '', '');
  });
})();
