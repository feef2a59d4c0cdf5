/* global velmo, window, document */
// ---- what every part uses: the page's elements, the bridge, texts ----

velmo.core = (function () {
  const $ = (id) => document.getElementById(id);
  const el = {
    link: $('link'), start: $('start'), linkMsg: $('link-msg'), audio: $('mode-audio'),
    folder: $('folder'), pick: $('pick'), openOut: $('open-out'), folderMsg: $('folder-msg'),
    progress: $('progress'), pct: $('pct'), bar: $('bar'), barFill: $('bar-fill'),
    phase: $('phase'), detail: $('detail'), speed: $('speed'), eta: $('eta'), announce: $('announce'),
    count: $('count'), clear: $('clear'), listMsg: $('list-msg'), items: $('items'), empty: $('empty'),
    confirm: $('confirm'), confirmText: $('confirm-text'), confirmNo: $('confirm-no'), confirmYes: $('confirm-yes')
  };

  // The native side may leave out any bridge operation; every caller checks before relying on one.
  function has(name) {
    const api = window.api;
    return api != null && typeof api[name] === 'function';
  }

  // Always yields a Promise, even when the operation is missing or throws instead of rejecting.
  function call(name, ...args) {
    if (!has(name)) return Promise.reject(new Error('此功能暂不可用'));
    try {
      return Promise.resolve(window.api[name](...args));
    } catch (err) {
      return Promise.reject(err);
    }
  }

  function errorText(err) {
    if (err != null && typeof err.message === 'string' && err.message !== '') return err.message;
    const text = err == null ? '' : String(err);
    return text !== '' ? text : '操作失败';
  }

  function asText(value) {
    return value == null ? '' : String(value);
  }

  function icon(name) {
    const ns = 'http://www.w3.org/2000/svg';
    const svg = document.createElementNS(ns, 'svg');
    svg.setAttribute('class', 'icon');
    svg.setAttribute('aria-hidden', 'true');
    const use = document.createElementNS(ns, 'use');
    use.setAttribute('href', '#i-' + name);
    svg.appendChild(use);
    return svg;
  }

  return { $, el, has, call, errorText, asText, icon };
})();
