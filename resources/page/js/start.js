/* global velmo */
// ---- starting a download ----

(function () {
  const { el } = velmo.core;
  const { showMessage } = velmo.hints;
  const { startJob } = velmo.rows;

  let starting = false;

  // The texts go to the native side exactly as typed: it does its own trimming.
  function startDownload() {
    if (starting) return;
    starting = true;
    el.start.setAttribute('aria-busy', 'true');
    el.link.removeAttribute('aria-invalid');
    showMessage(el.linkMsg, '', '');
    const input = el.link.value;
    startJob({ input, audio: el.audio.checked, folder: el.folder.value })
      .then((answer) => {
        if (answer.ok) {
          el.link.value = '';
          showMessage(el.linkMsg, '已开始下载，进度见下方。', 'ok');
          return;
        }
        el.link.setAttribute('aria-invalid', 'true');
        showMessage(el.linkMsg, answer.msg, 'error');
      })
      .finally(() => {
        starting = false;
        el.start.removeAttribute('aria-busy');
      });
  }

  el.start.addEventListener('click', startDownload);
  el.link.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' && !event.isComposing) {
      event.preventDefault();
      startDownload();
    }
  });
  el.link.addEventListener('input', () => {
    el.link.removeAttribute('aria-invalid');
    showMessage(el.linkMsg, '', '');
  });
})();
