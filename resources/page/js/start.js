  // ---- starting a download ----

  let starting = false;

  // The texts go to the native side exactly as typed: it does its own trimming.
  function startDownload() {
    if (starting) return;
    starting = true;
    el.start.setAttribute('aria-busy', 'true');
    el.link.removeAttribute('aria-invalid');
    showMessage(el.linkMsg, '', '');
    // A program that can offer the parts of a video in several parts is asked to.
    call(has('downloadChoosingParts') ? 'downloadChoosingParts' : 'download', el.link.value, el.audio.checked, el.folder.value)
      .then((answer) => {
        if (answer != null && answer.ok === true) {
          el.link.value = '';
          showMessage(el.linkMsg, '已开始下载，进度见下方。', 'ok');
          return;
        }
        const msg = answer != null && typeof answer.msg === 'string' && answer.msg !== '' ? answer.msg : '无法开始下载';
        el.link.setAttribute('aria-invalid', 'true');
        showMessage(el.linkMsg, msg, 'error');
      }, (err) => {
        el.link.setAttribute('aria-invalid', 'true');
        showMessage(el.linkMsg, errorText(err), 'error');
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
