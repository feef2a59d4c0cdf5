/* global velmo, Event */
// ---- starting a download ----

(function () {
  const { el } = velmo.core;
  const { showMessage } = velmo.hints;
  const { startJob } = velmo.rows;

  let starting = false;

  // What names the same video twice: its BV or av id (and part), else the text itself.
  function sameVideoKey(token) {
    const id = /(?:^|\/)(BV[0-9A-Za-z]{10}|av\d+)(?:[/?#]|$)/i.exec(token);
    if (id === null) return token;
    const part = /[?&]p=(\d+)/.exec(token);
    const key = id[1].startsWith('BV') ? id[1] : id[1].toLowerCase();
    return key + (part === null || part[1] === '1' ? '' : '?p=' + part[1]);
  }

  // Several links pasted at once (separated by spaces or line breaks) are one download
  // each, a video named twice once.
  function linksOf(input) {
    const tokens = input.split(/[\s\u3000]+/).filter((token) => token !== '');
    if (tokens.length < 2) return [input];
    const seen = new Set();
    return tokens.filter((token) => {
      const key = sameVideoKey(token);
      if (seen.has(key)) return false;
      seen.add(key);
      return true;
    });
  }

  // The texts go to the native side exactly as typed: it does its own trimming.
  async function startDownload() {
    if (starting) return;
    starting = true;
    el.start.setAttribute('aria-busy', 'true');
    el.link.removeAttribute('aria-invalid');
    showMessage(el.linkMsg, '', '');
    try {
      const links = linksOf(el.link.value);
      const refused = [];
      let message = '';
      for (const input of links) {
        const answer = await startJob({ input, audio: el.audio.checked, folder: el.folder.value });
        if (!answer.ok) {
          refused.push(input);
          message = answer.msg;
        }
      }
      // What could not start stays in the field, to be mended and started again.
      el.link.value = links.length > 1 ? refused.join(' ') : (refused.length === 0 ? '' : el.link.value);
      if (refused.length === 0) {
        showMessage(el.linkMsg, links.length > 1 ? '已开始 ' + links.length + ' 个下载，进度见下方。' : '已开始下载，进度见下方。', 'ok');
      } else {
        el.link.setAttribute('aria-invalid', 'true');
        showMessage(el.linkMsg, links.length > 1 ? (links.length - refused.length) + ' 个已开始；未能开始：' + message : message, 'error');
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
