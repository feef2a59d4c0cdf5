/* global velmo, document */
// ---- closing the window while downloads run (asked by the native side) ----

velmo.close = (function () {
  const { $, el, call, errorText } = velmo.core;

  const closeDialog = $('close-confirm');
  const closeTitle = $('close-title');
  const closeStay = $('close-stay');
  const closeQuit = $('close-quit');

  // Answers true: the page asks, and the native side keeps the window until `quit` is called.
  function confirmClose(count) {
    const n = Math.max(1, Math.floor(Number(count)) || 1);
    closeTitle.textContent = '还有 ' + n + ' 个下载正在进行';
    closeStay.disabled = false;
    closeQuit.disabled = false;
    if (!closeDialog.open) closeDialog.showModal();
    closeStay.focus();
    return true;
  }

  closeStay.addEventListener('click', () => closeDialog.close());
  closeQuit.addEventListener('click', () => {
    closeStay.disabled = true;
    closeQuit.disabled = true;
    closeTitle.textContent = '正在停止下载…';
    call('quit').catch((err) => {
      closeDialog.close();
      el.announce.textContent = '无法退出：' + errorText(err);
    });
  });
  closeDialog.addEventListener('close', () => {
    if (document.activeElement === document.body) el.link.focus();
  });

  return { confirmClose };
})();
