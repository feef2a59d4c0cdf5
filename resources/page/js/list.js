/* global velmo, document, setTimeout, clearTimeout */
// ---- finished items ----
// The program keeps the list (getHistoryPage, removeHistoryItem, clearHistory): the page shows
// the newest PAGE_SIZE items matching the search and asks for more as the list is scrolled to
// its end. A program without those operations gives the list once (loadHistory); the page then
// shows it and the items of this run, and keeps nothing.

velmo.list = (function () {
  const { el, has, call, errorText, icon } = velmo.core;
  const { showMessage } = velmo.hints;
  const PAGE_SIZE = 200;
  // How close to the end of the list (in pixels) scrolling asks for the next page.
  const NEAR_END = 200;
  const SEARCH_DELAY_MS = 150;
  const AUDIO_EXTENSIONS = ['m4a', 'mp3', 'aac', 'opus', 'ogg', 'flac', 'wav'];
  const native = has('getHistoryPage');
  let items = [];
  let total = 0;
  let matching = 0;
  let search = '';
  // Each new question of the list gets the next number; answers to an older one are dropped.
  let question = 0;
  let loadingMore = false;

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
  // fields, the extra files of an item that has any, and the program's number for it.
  function toItem(value) {
    if (value === null || typeof value !== 'object' || Array.isArray(value)) return null;
    const item = { file: field(value.file), size: field(value.size), time: field(value.time),
                   folder: field(value.folder), path: field(value.path) };
    const extras = extraNames(value.extras);
    if (extras.length > 0) item.extras = extras;
    if (Number.isSafeInteger(value.id) && value.id > 0) item.id = value.id;
    return item;
  }

  function removeButton(item, name, li) {
    const remove = document.createElement('button');
    remove.type = 'button';
    remove.className = 'item-remove';
    remove.title = '从列表中移除';
    remove.setAttribute('aria-label', '从列表中移除：' + name);
    remove.style.cssText = 'width:34px;height:34px;padding:0;border-color:transparent;background:transparent;margin-right:4px;';
    remove.appendChild(icon('trash'));
    remove.addEventListener('click', () => {
      showMessage(el.listMsg, '', '');
      call('removeHistoryItem', item.id).then((answer) => {
        if (answer === null || typeof answer !== 'object' || !answer.removed) return;
        const at = items.indexOf(item);
        if (at >= 0) items.splice(at, 1);
        li.remove();
        total = Number(answer.total) || 0;
        matching = Math.max(0, matching - 1);
        refreshListState();
      }, (err) => showMessage(el.listMsg, errorText(err), 'error'));
    });
    return remove;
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
    if (native && typeof item.id === 'number') li.appendChild(removeButton(item, name, li));
    return li;
  }

  function refreshListState() {
    el.count.textContent = String(total);
    el.count.setAttribute('aria-label', '共 ' + total + ' 项');
    el.empty.hidden = total > 0;
    el.clear.disabled = total === 0;
    noMatch.hidden = !(search !== '' && matching === 0 && total > 0);
  }

  // The search box exists only where the program keeps the list and so can search all of it.
  const searchBox = document.createElement('input');
  searchBox.type = 'search';
  searchBox.id = 'list-search';
  searchBox.autocomplete = 'off';
  searchBox.spellcheck = false;
  searchBox.placeholder = '搜索已下载的文件';
  searchBox.setAttribute('aria-label', '搜索下载记录');
  searchBox.style.cssText = 'margin-top:8px;';
  searchBox.hidden = !native;
  el.listMsg.before(searchBox);
  // Where a stored list that could not be read was kept; said once, and it stays.
  const keptAsideMsg = document.createElement('p');
  keptAsideMsg.id = 'list-kept-aside';
  keptAsideMsg.className = 'msg';
  keptAsideMsg.setAttribute('role', 'alert');
  keptAsideMsg.hidden = true;
  searchBox.before(keptAsideMsg);
  function showKeptAside(path) {
    showMessage(keptAsideMsg, '已保存的下载记录无法读取，已另存为 ' + path + '，列表从空开始', 'error');
  }
  const noMatch = document.createElement('p');
  noMatch.id = 'list-no-match';
  noMatch.className = 'empty';
  noMatch.textContent = '没有找到匹配的记录';
  noMatch.hidden = true;
  el.empty.before(noMatch);

  // The program names the kept file in one answer only, so even an answer that comes too late says it.
  function tellKeptAside(value) {
    if (value !== null && typeof value === 'object' && typeof value.keptAside === 'string' && value.keptAside !== '') {
      showKeptAside(value.keptAside);
    }
  }

  function answeredPage(value) {
    if (value === null || typeof value !== 'object') return null;
    const page = Array.isArray(value.items) ? value.items.map(toItem).filter((item) => item !== null) : [];
    total = Math.max(0, Number(value.total) || 0);
    matching = Math.max(0, Number(value.matching) || 0);
    return page;
  }

  // Shows the list from its newest item again, at least as far as it was shown.
  function reloadList() {
    const asked = ++question;
    loadingMore = false;
    const count = Math.max(PAGE_SIZE, items.length);
    return call('getHistoryPage', 0, count, search).then((value) => {
      tellKeptAside(value);
      if (asked !== question) return;
      const page = answeredPage(value);
      if (page === null) return;
      items = page;
      el.items.replaceChildren(...items.map(renderItem));
      refreshListState();
    }, (err) => showMessage(el.listMsg, errorText(err), 'error'));
  }

  function loadMore() {
    if (loadingMore || items.length >= matching) return;
    loadingMore = true;
    const asked = question;
    call('getHistoryPage', items.length, PAGE_SIZE, search).then((value) => {
      tellKeptAside(value);
      if (asked !== question) return;
      loadingMore = false;
      const page = answeredPage(value);
      if (page === null) return;
      const known = new Set(items.map((item) => item.id));
      const fresh = page.filter((item) => !known.has(item.id));
      items = items.concat(fresh);
      el.items.append(...fresh.map(renderItem));
      refreshListState();
    }, (err) => {
      if (asked === question) loadingMore = false;
      showMessage(el.listMsg, errorText(err), 'error');
    });
  }

  el.items.addEventListener('scroll', () => {
    if (el.items.scrollTop + el.items.clientHeight >= el.items.scrollHeight - NEAR_END) loadMore();
  });

  let searchTimer = null;
  searchBox.addEventListener('input', () => {
    clearTimeout(searchTimer);
    searchTimer = setTimeout(() => {
      search = searchBox.value;
      items = [];
      reloadList();
    }, SEARCH_DELAY_MS);
  });

  // The program has kept and saved the item before it calls this.
  function addItem(value) {
    const item = toItem(value);
    if (item === null) return;
    if (native) {
      reloadList();
      return;
    }
    items.unshift(item);
    total += 1;
    matching += 1;
    el.items.prepend(renderItem(item));
    refreshListState();
  }

  function showLoadedHistory(value) {
    if (!Array.isArray(value)) return;
    const loaded = value.map(toItem).filter((item) => item !== null);
    items = items.concat(loaded);
    total = items.length;
    matching = total;
    el.items.replaceChildren(...items.map(renderItem));
    refreshListState();
  }

  function clearList() {
    showMessage(el.listMsg, '', '');
    const emptied = () => {
      question += 1;
      items = [];
      total = 0;
      matching = 0;
      el.items.replaceChildren();
      refreshListState();
    };
    if (native) call('clearHistory').then(emptied, (err) => showMessage(el.listMsg, errorText(err), 'error'));
    else emptied();
  }

  el.clear.addEventListener('click', () => {
    el.confirmText.textContent = '将从列表中移除全部 ' + total + ' 条记录，已下载的文件不会被删除。';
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
  if (native) reloadList();
  else if (has('loadHistory')) call('loadHistory').then(showLoadedHistory, () => {});

  return { addItem };
})();
