/* global velmo, document */
// ---- quality and login settings, and what a download is getting ----

velmo.settings = (function () {
  const { $, el, has, call, errorText, asText } = velmo.core;
  const { showMessage } = velmo.hints;
  const { isJobId } = velmo.report;
  const { jobName } = velmo.rows;
  const { showNetworkSettings, addNetworkSettings, networkRefusal } = velmo.settingsNetwork;
  const account = velmo.account;

  const QUALITY_NAMES = { compat: '兼容优先', best: '最高画质', 1080: '1080P 以内', 720: '720P 以内', 480: '480P 以内' };
  const COOKIE_NAMES = { none: '不使用登录', account: '扫码登录', browser: '从浏览器读取登录', file: '使用 cookies.txt 登录' };
  const settingsEl = {
    row: $('settings-row'), open: $('settings-open'), summary: $('settings-summary'), dialog: $('settings'),
    browser: $('settings-browser'), profile: $('settings-profile'), file: $('settings-file'),
    pickFile: $('settings-pick-file'), msg: $('settings-msg'), close: $('settings-close'),
    browserFields: $('settings-browser-fields'), fileFields: $('settings-file-fields'),
    downloads: $('settings-downloads'), concurrent: $('settings-concurrent'),
    extras: $('settings-extras'), danmaku: $('settings-danmaku'), danmakuFields: $('settings-danmaku-fields'),
    danmakuSeconds: $('settings-danmaku-seconds'), danmakuOpacity: $('settings-danmaku-opacity'),
    danmakuXml: $('settings-danmaku-xml'), subtitles: $('settings-subtitles'), cover: $('settings-cover')
  };
  let settingsRecord = null;
  // The program's definition of every setting (getSettingsSchema): defaults, limits and names.
  const schema = { defaults: {}, limits: {}, names: {} };
  const notice = document.createElement('p');
  notice.className = 'msg settings-notice';
  notice.setAttribute('role', 'alert');
  notice.hidden = true;
  settingsEl.row.after(notice);

  function checkedValue(name) {
    const input = settingsEl.dialog.querySelector('input[name="' + name + '"]:checked');
    return input ? input.value : '';
  }

  function checkValue(name, value) {
    for (const input of settingsEl.dialog.querySelectorAll('input[name="' + name + '"]')) input.checked = input.value === value;
  }

  function showSettings(record) {
    const cookies = record.cookies || {};
    checkValue('quality', asText(record.quality));
    checkValue('cookie-mode', asText(cookies.mode));
    settingsEl.browser.value = asText(cookies.browser);
    settingsEl.profile.value = asText(cookies.profile);
    settingsEl.file.value = asText(cookies.file);
    settingsEl.file.title = settingsEl.file.value;
    const mode = asText(cookies.mode);
    settingsEl.browserFields.hidden = mode !== 'browser';
    settingsEl.fileFields.hidden = mode !== 'file';
    account.showChoice(mode);
    choose(settingsEl.concurrent, record.concurrentDownloads, schema.defaults.concurrentDownloads);
    showExtras(record.extras);
    showNetworkSettings(record, schema.defaults);
    settingsEl.summary.textContent = '画质：' + (QUALITY_NAMES[record.quality] || '') + ' · ' + (COOKIE_NAMES[mode] || '');
  }

  // A select shows the stored value when it offers it; a number within the program's
  // limits that it does not offer is added (`label` names it), so that a save keeps it.
  // Anything else shows the default.
  function choose(select, value, fallback, key, label) {
    const offered = (v) => [...select.options].some((option) => option.value === String(v));
    const limit = key === undefined ? undefined : schema.limits[key];
    if (!offered(value) && label !== undefined && typeof value === 'number' && limit !== undefined &&
        value >= limit.low && value <= limit.high) {
      const option = document.createElement('option');
      option.value = String(value);
      option.textContent = label(value);
      select.append(option);
    }
    if (offered(value)) select.value = String(value);
    else if (offered(fallback)) select.value = String(fallback);
  }

  function showExtras(stored) {
    const defaults = schema.defaults.extras || {};
    const extras = Object.assign({}, defaults, stored !== null && typeof stored === 'object' ? stored : {});
    settingsEl.danmaku.checked = extras.danmaku === true;
    settingsEl.danmakuXml.checked = extras.danmakuXml === true;
    choose(settingsEl.danmakuSeconds, extras.danmakuSeconds, defaults.danmakuSeconds, 'extras.danmakuSeconds',
      (v) => v + ' 秒');
    choose(settingsEl.danmakuOpacity, extras.danmakuOpacity, defaults.danmakuOpacity, 'extras.danmakuOpacity',
      (v) => Math.round(v * 100) + '%');
    choose(settingsEl.subtitles, extras.subtitles, defaults.subtitles);
    choose(settingsEl.cover, extras.cover, defaults.cover);
    settingsEl.danmakuFields.hidden = !settingsEl.danmaku.checked;
  }

  // What the program says once at start: which settings it could not read, and where it kept an unreadable file.
  function showNotice(reset, keptAside) {
    const parts = [];
    const names = (Array.isArray(reset) ? reset : []).map((key) => '“' + asText(schema.names[key] || key) + '”');
    if (names.length > 0) parts.push('设置中的' + names.join('、') + '无法读取，已恢复默认');
    if (asText(keptAside) !== '') parts.push('设置文件无法读取，已另存为“' + asText(keptAside) + '”，现用默认设置');
    if (parts.length > 0) showMessage(notice, '⚠️ ' + parts.join('；') + '。', 'error');
  }

  function extrasFromForm(stored) {
    return Object.assign({}, stored, {
      danmaku: settingsEl.danmaku.checked, danmakuXml: settingsEl.danmakuXml.checked,
      danmakuSeconds: Number(settingsEl.danmakuSeconds.value), danmakuOpacity: Number(settingsEl.danmakuOpacity.value),
      subtitles: settingsEl.subtitles.value, cover: settingsEl.cover.value
    });
  }

  // Unknown keys of the stored record travel back unchanged.
  function recordFromForm() {
    const record = JSON.parse(JSON.stringify(settingsRecord));
    record.quality = checkedValue('quality');
    record.cookies = Object.assign({}, record.cookies, {
      mode: checkedValue('cookie-mode'),
      browser: settingsEl.browser.value,
      profile: settingsEl.profile.value,
      file: settingsEl.file.value
    });
    if (Object.hasOwn(record, 'concurrentDownloads')) record.concurrentDownloads = Number(settingsEl.concurrent.value);
    if (Object.hasOwn(record, 'extras')) record.extras = extrasFromForm(record.extras);
    addNetworkSettings(record, schema.defaults);
    return record;
  }

  // `changed`: the field whose change is being saved, which decides the reason given for a refusal.
  function saveSettingsNow(changed) {
    const record = recordFromForm();
    if (record.cookies.mode === 'file' && record.cookies.file === '') {
      showSettings(record);
      showMessage(settingsEl.msg, '请选择 cookies.txt 文件', 'error');
      return Promise.resolve();
    }
    return call('saveSettings', record).then((stored) => {
      if (stored === true) {
        settingsRecord = record;
        showSettings(record);
        showMessage(settingsEl.msg, '已保存', 'ok');
        if (record.cookies.mode !== 'none') {
          loginHint.hidden = true;
          showFacts();
        }
        if (record.cookies.mode === 'account' && changed != null && changed.name === 'cookie-mode') account.accountChosen();
      } else {
        showSettings(settingsRecord);
        const reason = networkRefusal(changed) || '配置文件名不能以空格、“:”或“~”开头或以空格结尾，不能含有“::”或“$”';
        showMessage(settingsEl.msg, '未能保存：' + reason, 'error');
        // The dialog may scroll; the reason must not stay out of sight below the field.
        settingsEl.msg.scrollIntoView({ block: 'nearest' });
      }
    }, (err) => {
      showSettings(settingsRecord);
      showMessage(settingsEl.msg, '未能保存：' + errorText(err), 'error');
    });
  }

  function openSettings(focusLogin) {
    if (settingsRecord === null) return;
    showMessage(settingsEl.msg, '', 'ok');
    showSettings(settingsRecord);
    if (!settingsEl.dialog.open) settingsEl.dialog.showModal();
    const first = focusLogin ? settingsEl.dialog.querySelector('input[name="cookie-mode"]:checked')
                             : settingsEl.dialog.querySelector('input[name="quality"]:checked');
    if (first) first.focus();
  }

  settingsEl.dialog.addEventListener('change', (event) => {
    if (event.target === settingsEl.file) return;
    saveSettingsNow(event.target);
  });
  settingsEl.profile.addEventListener('keydown', (event) => {
    if (event.key === 'Enter') settingsEl.profile.blur();
  });
  settingsEl.pickFile.addEventListener('click', () => {
    settingsEl.pickFile.disabled = true;
    call('pickCookieFile').then((path) => {
      const chosen = asText(path);
      if (chosen === '') return;
      settingsEl.file.value = chosen;
      checkValue('cookie-mode', 'file');
      return saveSettingsNow();
    }, (err) => showMessage(settingsEl.msg, '无法选择文件：' + errorText(err), 'error'))
      .finally(() => { settingsEl.pickFile.disabled = false; settingsEl.pickFile.focus(); });
  });
  settingsEl.pickFile.hidden = !has('pickCookieFile');
  settingsEl.open.addEventListener('click', () => openSettings(false));
  settingsEl.close.addEventListener('click', () => settingsEl.dialog.close());
  // A QR code login lasts as long as the dialog that shows its code.
  settingsEl.dialog.addEventListener('close', () => account.stopLogin());
  account.attach(() => openSettings(true));

  function readSchema() {
    if (!has('getSettingsSchema')) return Promise.resolve(null);
    return call('getSettingsSchema').then((answer) => answer, () => null);
  }

  if (has('getSettings') && has('saveSettings')) {
    Promise.all([call('getSettings'), readSchema()]).then(([record, described]) => {
      if (record == null || typeof record !== 'object') return;
      if (described !== null && typeof described === 'object') {
        for (const part of ['defaults', 'limits', 'names']) {
          if (described[part] !== null && typeof described[part] === 'object') schema[part] = described[part];
        }
        showNotice(described.reset, described.keptAside);
      }
      settingsRecord = record;
      showSettings(record);
      settingsEl.row.hidden = false;
      // Only a program that queues downloads names how many may run at once.
      settingsEl.downloads.hidden = !Object.hasOwn(record, 'concurrentDownloads');
      settingsEl.extras.hidden = !Object.hasOwn(record, 'extras');
    }, () => {});
  }

  // The resolution the running download gets, and the hint that a login would get more.
  const facts = document.createElement('p');
  facts.className = 'job-facts';
  facts.hidden = true;
  const resolution = document.createElement('span');
  resolution.className = 'job-resolution';
  resolution.hidden = true;
  const loginHint = document.createElement('span');
  loginHint.className = 'login-hint';
  loginHint.setAttribute('role', 'status');
  loginHint.hidden = true;
  const loginFor = document.createElement('span');
  loginFor.className = 'login-hint-for';
  loginFor.hidden = true;
  const hintText = document.createElement('span');
  hintText.textContent = '登录后可下载更高清晰度';
  const hintLink = document.createElement('button');
  hintLink.type = 'button';
  hintLink.className = 'link';
  hintLink.textContent = '设置登录';
  hintLink.addEventListener('click', () => openSettings(true));
  loginHint.append(loginFor, hintText, hintLink);
  facts.append(resolution, loginHint);
  el.detail.after(facts);

  function showFacts() {
    facts.hidden = resolution.hidden && loginHint.hidden;
  }

  // A job's login hint stays on the page after its row has gone: it is advice for the next download.
  function showLoginHint(line, jobId) {
    const name = jobName(jobId);
    loginFor.textContent = name === '' ? '' : name + '：';
    loginFor.hidden = name === '';
    loginHint.title = line;
    hintLink.hidden = settingsRecord === null;
    loginHint.hidden = false;
  }

  function setNotice(kind, text, jobId) {
    const shown = asText(text);
    if (kind === 'login') {
      showLoginHint(shown, jobId);
    } else if (kind === 'resolution' && !isJobId(jobId)) {
      // A row names the resolution among its own facts; the shared panel shows it here.
      resolution.textContent = '清晰度 ' + shown;
      resolution.hidden = shown === '';
      loginHint.hidden = true;
    }
    showFacts();
  }

  return { setNotice };
})();
