/* global velmo, document */
// ---- finished items ----

velmo.list = (function () {
  const { el, has, call, errorText, icon } = velmo.core;
  const { showMessage } = velmo.hints;
  const { trackSave } = velmo.close;
  const MAX_ITEMS = 200;
  const AUDIO_EXTENSIONS = ['m4a', 'mp3', 'aac', 'opus', 'ogg', 'flac', 'wav'];
  let items = [];

  function field(value) {
    return typeof value === 'string' || typeof value === 'number' || typeof value === 'boolean' ? String(value) : '';
  }

  // The names of the files kept beside the item, when it names any (danmaku, subtitles, cover).
  function extraNames(value) {
    if (!Array.isArray(value)) return [];
    return value.filter((name) => typeof name === 'string' && name !== '').slice(0, 20);
  }

  // What an extra file is, by how its name ends.
  function extraKind(name) {
    if (name.endsWith('.danmaku.ass')) return '弹幕';
    if (name.endsWith('.danmaku.xml')) return '弹幕 XML';
    if (name.endsWith('.srt')) return '字幕';
    if (name.endsWith('.jpg')) return '封面';
    return '附加文件';
  }

  // Anything that is not a record is dropped; the page keeps only the five known text
  // fields, and the extra files of an item that has any.
  function toItem(value) {
    if (value === null || typeof value !== 'object' || Array.isArray(value)) return null;
    const item = { file: field(value.file), size: field(value.size), time: field(value.time),
                   folder: field(value.folder), path: field(value.path) };
    const extras = extraNames(value.extras);
    if (extras.length > 0) item.extras = extras;
    return item;
  }

  function isAudio(file) {
    const dot = file.lastIndexOf('.');
    return dot >= 0 && AUDIO_EXTENSIONS.includes(file.slice(dot + 1).toLowerCase());
  }

  function renderItem(item) {
    const li = document.createElement('li');
    li.className = 'item';
    const name = item.file !== '' ? item.file : '（未命名文件）';

    const open = document.createElement('button');
    open.type = 'button';
    open.className = 'item-open';
    open.title = item.path !== '' ? item.path : name;
    const kind = document.createElement('span');
    kind.className = 'item-kind';
    kind.appendChild(icon(isAudio(item.file) ? 'audio' : 'video'));
    const text = document.createElement('span');
    text.className = 'item-text';
    const file = document.createElement('span');
    file.className = 'item-file';
    file.textContent = name;
    const meta = document.createElement('span');
    meta.className = 'item-meta';
    const size = document.createElement('span');
    size.textContent = item.size;
    const time = document.createElement('span');
    time.textContent = item.time;
    meta.append(size, time);
    if (item.extras) {
      const extras = document.createElement('span');
      extras.className = 'item-extras';
      extras.textContent = '另有' + [...new Set(item.extras.map(extraKind))].join('、');
      extras.title = item.extras.join('\n');
      meta.append(extras);
    }
    text.append(file, meta);
    open.append(kind, text);
    if (has('openFile')) {
      open.addEventListener('click', () => {
        showMessage(el.listMsg, '', '');
        call('openFile', item.path).catch((err) => showMessage(el.listMsg, errorText(err), 'error'));
      });
    } else {
      open.disabled = true;
    }
    li.appendChild(open);

    if (has('openFolder')) {
      const folder = document.createElement('button');
      folder.type = 'button';
      folder.className = 'item-folder';
      folder.title = '打开所在文件夹';
      folder.setAttribute('aria-label', '打开所在文件夹：' + name);
      folder.appendChild(icon('folder'));
      folder.addEventListener('click', () => {
        showMessage(el.listMsg, '', '');
        call('openFolder', item.folder).catch((err) => showMessage(el.listMsg, errorText(err), 'error'));
      });
      li.appendChild(folder);
    }
    return li;
  }

  function refreshListState() {
    el.count.textContent = String(items.length);
    el.count.setAttribute('aria-label', '共 ' + items.length + ' 项');
    el.empty.hidden = items.length > 0;
    el.clear.disabled = items.length === 0;
  }

  // Failures of saving are the native side's to swallow; the page keeps its list either way.
  function saveList() {
    if (has('saveHistory')) trackSave(call('saveHistory', items.slice()));
  }

  function addItem(value) {
    const item = toItem(value);
    if (item === null) return;
    items.unshift(item);
    el.items.prepend(renderItem(item));
    if (items.length > MAX_ITEMS) {
      items.length = MAX_ITEMS;
      while (el.items.children.length > MAX_ITEMS) el.items.lastElementChild.remove();
    }
    refreshListState();
    saveList();
  }

  // A clear or an item that arrives before the stored list has loaded must not be lost or undone.
  let listCleared = false;
  function showLoadedHistory(value) {
    if (listCleared || !Array.isArray(value)) return;
    const loaded = value.map(toItem).filter((item) => item !== null);
    const addedMeanwhile = items.length > 0;
    items = items.concat(loaded).slice(0, MAX_ITEMS);
    el.items.replaceChildren(...items.map(renderItem));
    refreshListState();
    if (addedMeanwhile) saveList();
  }

  function clearList() {
    items = [];
    listCleared = true;
    el.items.replaceChildren();
    refreshListState();
    showMessage(el.listMsg, '', '');
    saveList();
  }

  el.clear.addEventListener('click', () => {
    el.confirmText.textContent = '将从列表中移除全部 ' + items.length + ' 条记录，已下载的文件不会被删除。';
    el.confirm.showModal();
    el.confirmNo.focus();
  });
  el.confirmNo.addEventListener('click', () => el.confirm.close());
  el.confirmYes.addEventListener('click', () => {
    el.confirm.close();
    clearList();
    el.link.focus();
  });
  // Browsers that do not give focus back after a cancelled dialog (Escape) would leave it on the body.
  el.confirm.addEventListener('close', () => {
    if (document.activeElement === document.body) (el.clear.disabled ? el.link : el.clear).focus();
  });

  refreshListState();
  if (has('loadHistory')) call('loadHistory').then(showLoadedHistory, () => {});

  return { addItem };
})();
