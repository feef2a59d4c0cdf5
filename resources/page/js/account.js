/* global velmo, window */
// ---- the site account: the QR code login in the settings, and the header's 已登录 line ----
// The page learns only the account's name and membership; the session itself stays with the program.

velmo.account = (function () {
  const { $, has, call, errorText, asText } = velmo.core;
  const qrEncoder = velmo.qrEncoder;

  const accountEl = {
    choice: $('settings-account-choice'), fields: $('settings-account-fields'), qrBox: $('qr-box'), qr: $('qr-code'),
    state: $('account-state'), fresh: $('qr-new'), cancel: $('qr-cancel'), logout: $('account-logout'),
    line: $('account-line'), lineText: $('account-line-text'), lineScan: $('account-line-scan')
  };
  const available = ['getAccount', 'startQrLogin', 'cancelQrLogin', 'logout'].every(has);
  // What the program last said of the kept session: none, logged_in, expired or refused.
  let account = { state: 'none' };
  let chosen = false;
  // The login whose code is shown: its answers are the only ones taken; a later start or a cancel replaces it.
  let shown = null;
  let openLogin = () => {};

  const QUIET_MODULES = 4;
  const MODULE_PIXELS = 4;

  // Dark modules on white whatever the theme: phone scanners expect that.
  function drawCode(url) {
    const code = qrEncoder(0, 'M');
    code.addData(url, 'Byte');
    code.make();
    const modules = code.getModuleCount();
    const side = (modules + 2 * QUIET_MODULES) * MODULE_PIXELS;
    const ratio = Math.max(1, Math.round(window.devicePixelRatio || 1));
    accountEl.qr.width = side * ratio;
    accountEl.qr.height = side * ratio;
    accountEl.qr.style.width = side + 'px';
    accountEl.qr.style.height = side + 'px';
    const context = accountEl.qr.getContext('2d');
    context.fillStyle = '#fff';
    context.fillRect(0, 0, accountEl.qr.width, accountEl.qr.height);
    context.fillStyle = '#000';
    const cell = MODULE_PIXELS * ratio;
    for (let row = 0; row < modules; row++) {
      for (let column = 0; column < modules; column++) {
        if (code.isDark(row, column)) context.fillRect((column + QUIET_MODULES) * cell, (row + QUIET_MODULES) * cell, cell, cell);
      }
    }
    accountEl.qrBox.hidden = false;
  }

  function accountName(record) {
    const name = asText(record.name);
    const member = record.member === true ? '（大会员）' : '';
    return name === '' ? member : name + member;
  }

  function showStatus(text, buttons) {
    accountEl.state.textContent = text;
    accountEl.fresh.hidden = !buttons.fresh;
    accountEl.fresh.textContent = buttons.freshText || '换一个二维码';
    accountEl.cancel.hidden = !buttons.cancel;
    accountEl.logout.hidden = !buttons.logout;
  }

  // The dialog's part for the kept session, when no QR code login is running.
  function showAccount() {
    accountEl.qrBox.hidden = true;
    if (account.state === 'logged_in') {
      const name = accountName(account);
      showStatus(name === '' ? '已登录' : '已登录：' + name, { logout: true });
    } else if (account.state === 'expired') {
      showStatus('登录已过期，请重新扫码', { fresh: true, freshText: '重新扫码' });
    } else if (account.state === 'refused') {
      showStatus(asText(account.message), { fresh: true, freshText: '重新扫码' });
    } else {
      showStatus('尚未登录', { fresh: true, freshText: '扫码登录' });
    }
  }

  function showLine() {
    const loggedIn = chosen && account.state === 'logged_in';
    const expired = chosen && account.state === 'expired';
    accountEl.line.hidden = !loggedIn && !expired;
    accountEl.lineScan.hidden = !expired;
    if (loggedIn) {
      const name = accountName(account);
      accountEl.lineText.textContent = name === '' ? '已登录' : '已登录：' + name;
    } else if (expired) {
      accountEl.lineText.textContent = '登录已过期';
    }
  }

  function setAccount(record) {
    if (record == null || typeof record !== 'object') return;
    account = record;
    if (shown === null) showAccount();
    showLine();
  }

  function startLogin() {
    if (!available) return Promise.resolve();
    const login = {};
    shown = login;
    accountEl.qrBox.hidden = true;
    showStatus('正在获取二维码…', { cancel: true });
    return call('startQrLogin').then((answer) => {
      if (shown !== login) return;
      const url = answer == null ? '' : asText(answer.url);
      if (url === '') throw new Error('网站没有给出二维码');
      drawCode(url);
      showStatus('请用手机客户端扫码', { cancel: true });
      // The dialog may scroll: the code is of no use out of sight.
      accountEl.fields.scrollIntoView({ block: 'nearest' });
    }).catch((err) => {
      if (shown !== login) return;
      shown = null;
      accountEl.qrBox.hidden = true;
      showStatus(errorText(err), { fresh: true, freshText: '重试' });
    });
  }

  function stopLogin() {
    if (shown === null) return;
    shown = null;
    call('cancelQrLogin').catch(() => {});
    showAccount();
  }

  // qrLoginState({stage, name, member, message}): the running login's state as the site tells it.
  function qrLoginState(record) {
    if (shown === null || record == null || typeof record !== 'object') return;
    const stage = asText(record.stage);
    if (stage === 'not_scanned') {
      showStatus('请用手机客户端扫码', { cancel: true });
    } else if (stage === 'scanned') {
      showStatus('已扫码，请在手机上确认', { cancel: true });
    } else if (stage === 'expired') {
      shown = null;
      accountEl.qrBox.hidden = true;
      showStatus('二维码已过期', { fresh: true });
    } else if (stage === 'logged_in') {
      shown = null;
      account = { state: 'logged_in', name: asText(record.name), member: record.member === true };
      accountEl.qrBox.hidden = true;
      const name = accountName(account);
      showStatus(name === '' ? '登录成功' : '登录成功：' + name, { logout: true });
      showLine();
    } else if (stage === 'failed') {
      shown = null;
      accountEl.qrBox.hidden = true;
      showStatus(asText(record.message) || '登录失败', { fresh: true, freshText: '重试' });
    }
  }

  // The settings' login choice: `selected` when the account is the one downloads use.
  function showChoice(mode) {
    chosen = mode === 'account';
    accountEl.fields.hidden = !chosen || !available;
    if (!chosen) stopLogin();
    showLine();
  }

  // The user has just chosen the account: a login starts at once unless one holds.
  function accountChosen() {
    if (shown === null && account.state !== 'logged_in') startLogin();
  }

  accountEl.choice.hidden = !available;
  accountEl.fields.hidden = true;
  accountEl.fresh.addEventListener('click', () => startLogin());
  accountEl.cancel.addEventListener('click', () => stopLogin());
  accountEl.logout.addEventListener('click', () => {
    accountEl.logout.disabled = true;
    call('logout').then((answer) => {
      account = { state: 'none' };
      showAccount();
      const problem = answer == null ? '' : asText(answer.msg);
      if (answer != null && answer.ok === false && problem !== '') accountEl.state.textContent = '已在本机退出登录（' + problem + '）';
      showLine();
    }, (err) => { accountEl.state.textContent = '未能退出登录：' + errorText(err); })
      .finally(() => { accountEl.logout.disabled = false; });
  });
  accountEl.lineScan.addEventListener('click', () => {
    openLogin();
    startLogin();
  });

  if (available) {
    call('getAccount').then(setAccount, () => {});
  }

  return {
    setAccount, qrLoginState, showChoice, accountChosen, stopLogin,
    // The settings hand over how to open the dialog at the login choice.
    attach(openLoginChoice) { openLogin = openLoginChoice; }
  };
})();
