/* global velmo */
// ---- the settings dialog's network and yt-dlp group ----
// Only a program that keeps its own yt-dlp reads the proxy, the release mirror and
// automatic updates; an older one would store them unread, so it gets no group.

velmo.settingsNetwork = (function () {
  const { $, has, asText } = velmo.core;
  const { running, startToolRun } = velmo.toolRun;
  const { toolPart, ytdlpLine, ytdlpTitle, onYtdlpChange } = velmo.tools;

  const network = {
    group: $('settings-network'), inUse: $('settings-tool-in-use'), autoUpdate: $('settings-auto-update'),
    proxy: $('settings-proxy'), mirror: $('settings-mirror'),
    update: $('settings-tool-update'), rollback: $('settings-tool-rollback'), file: $('settings-tool-file')
  };
  const NETWORK_REFUSALS = new Map([
    [network.proxy, '代理地址应为 http://、https://、socks5:// 或 socks5h:// 加主机和端口，不能含用户名和密码'],
    [network.mirror, '镜像地址应以 https:// 开头，不能含用户名、查询或片段']
  ]);

  // `defaults`: the program's default of each key, for the keys the record lacks.
  function showNetworkSettings(record, defaults) {
    const shown = Object.assign({}, defaults, record);
    network.autoUpdate.checked = shown.autoUpdate !== false;
    network.proxy.value = asText(shown.proxy);
    network.mirror.value = asText(shown.releaseMirror);
  }

  // A record gains one of these keys only when the user moves it off the program's
  // default, so an untouched record is saved exactly as it came.
  function addNetworkSettings(record, defaults) {
    const chosen = [['autoUpdate', network.autoUpdate.checked], ['proxy', network.proxy.value.trim()],
                    ['releaseMirror', network.mirror.value.trim()]];
    for (const [key, value] of chosen) {
      const moved = Object.hasOwn(defaults, key) && value !== defaults[key];
      if (Object.hasOwn(record, key) || moved) record[key] = value;
    }
  }

  // Why the program refused a record whose change came from `changed`, when it is one of these fields.
  function networkRefusal(changed) {
    return NETWORK_REFUSALS.get(changed) || '';
  }

  function renderToolSettings(ytdlp, known) {
    network.inUse.textContent = !known ? '正在检查 yt-dlp…'
      : ytdlp.version === '' ? '找不到可用的 yt-dlp' : '正在使用 ' + ytdlpLine(ytdlp);
    network.inUse.title = !known ? '' : ytdlpTitle(ytdlp);
    network.rollback.textContent = '用回上一版 ' + ytdlp.previous;
    network.rollback.hidden = !has('rollbackTool') || ytdlp.previous === '';
    for (const button of [network.update, network.rollback, network.file]) button.disabled = running();
  }

  network.group.hidden = !(has('rollbackTool') || has('installToolFromFile'));
  network.inUse.hidden = !has('getTools');
  network.update.hidden = !has('updateTool');
  network.file.hidden = !has('installToolFromFile');
  for (const field of NETWORK_REFUSALS.keys()) {
    field.addEventListener('keydown', (event) => {
      if (event.key === 'Enter' && !event.isComposing) field.blur();
    });
  }
  network.update.addEventListener('click', () => startToolRun('updateTool', network.update, '正在检查 yt-dlp 的新版本…'));
  network.rollback.addEventListener('click', () => startToolRun('rollbackTool', network.rollback, '正在用回上一版 yt-dlp…'));
  network.file.addEventListener('click', () => startToolRun('installToolFromFile', network.file, '正在安装所选的 yt-dlp…', true));
  renderToolSettings(toolPart(null, 'ytdlp'), false);
  onYtdlpChange(renderToolSettings);

  return { showNetworkSettings, addNetworkSettings, networkRefusal };
})();
