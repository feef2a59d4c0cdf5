/* global velmo */
// ---- where the list of finished downloads is kept ----

velmo.storage = (function () {
  const { $, has, call, asText } = velmo.core;
  const { showMessage } = velmo.hints;

  // Said once per run: every later save would only fail the same way.
  const storageMsg = $('storage-msg');
  function showStorageProblem(folder) {
    if (!storageMsg.hidden) return;
    const where = asText(folder);
    const place = where !== '' ? '文件夹“' + where + '”' : '程序文件夹';
    showMessage(storageMsg, '⚠️ 无法保存下载列表：' + place + '不可写入。下载不受影响，但列表在程序关闭后不会保留。',
                'error');
  }

  if (has('getStorageStatus')) {
    call('getStorageStatus').then((status) => {
      if (status !== null && typeof status === 'object' && status.writable === false) {
        showStorageProblem(status.folder);
      }
    }, () => {});
  }

  return { showStorageProblem };
})();
