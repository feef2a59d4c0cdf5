/* global velmo */
// ---- output folder ----

(function () {
  const { el, has, call, errorText } = velmo.core;
  const { showMessage } = velmo.hints;

  let folderEdited = false;
  el.folder.addEventListener('input', () => {
    folderEdited = true;
    showMessage(el.folderMsg, '', '');
  });

  if (has('getDefaultPath')) {
    call('getDefaultPath').then((path) => {
      if (!folderEdited && typeof path === 'string') el.folder.value = path;
    }, (err) => showMessage(el.folderMsg, errorText(err), 'error'));
  }

  el.pick.hidden = !has('pickFolder');
  el.openOut.hidden = !has('openFolder');

  // The chooser is modal on the native side; a second click while it is open is ignored.
  let picking = false;
  el.pick.addEventListener('click', () => {
    if (picking) return;
    picking = true;
    showMessage(el.folderMsg, '', '');
    call('pickFolder').then((path) => {
      if (typeof path === 'string' && path !== '') {
        el.folder.value = path;
        folderEdited = true;
      }
    }, (err) => showMessage(el.folderMsg, errorText(err), 'error'))
      .finally(() => { picking = false; });
  });

  el.openOut.addEventListener('click', () => {
    showMessage(el.folderMsg, '', '');
    call('openFolder', el.folder.value).catch((err) => showMessage(el.folderMsg, errorText(err), 'error'));
  });
})();
