/* global velmo, document */
// ---- hints for well-known error lines, and messages that carry them ----
// The reports stay exactly as yt-dlp and the system worded them; the page adds a short
// Chinese hint under them. Matched on stable fragments of yt-dlp's (and GIO's) wording;
// the first matching row wins, so the specific rows come before the general ones.

velmo.hints = (function () {
  const { asText } = velmo.core;

  const ERROR_HINTS = [
    [/无法启动 yt-dlp/, '找不到 yt-dlp：请安装 yt-dlp（Debian/Ubuntu：sudo apt install yt-dlp），或把它放进程序的 velmo-resources 文件夹。'],
    [/HTTP Error 412/, '网站拒绝了这次请求（412），常见原因是 yt-dlp 版本过旧：请更新 yt-dlp，或稍后再试。'],
    [/HTTP Error 403/, '网站拒绝访问（403）：视频可能需要登录或有地区限制，也可能是 yt-dlp 需要更新。'],
    [/HTTP Error 404/, '找不到这个视频（404）：请检查链接是否正确，视频可能已被删除。'],
    [/ffmpeg (is )?not (installed|found)|ffprobe (is )?not (installed|found)|ffprobe\/avprobe and ffmpeg\/avconv not found|ffmpeg-location .* does not exist/i,
      '找不到 ffmpeg：请安装 ffmpeg，否则画面和声音无法合并，也无法转换为 MP3。'],
    [/Requested format is not available/, '这个视频没有所选的格式或清晰度：请换一种下载方式再试。'],
    [/log ?in|sign in|cookies|premium|members[- ]only|registered users|大会员|会员/i,
      '这个视频或清晰度需要登录（或会员）才能获取：请登录后再下载这一清晰度。'],
    [/Unsupported URL/, '不支持这个链接：请粘贴视频页面的地址，或者 BV 号、av 号。'],
    [/File name too long/, '文件名太长：请选择一个路径更短的保存文件夹。'],
    [/Permission denied|Read-only file system/, '没有写入权限：请选择另一个保存文件夹。'],
    [/No space left on device/, '磁盘空间不足：请清理磁盘，或选择另一个保存文件夹。'],
    [/Name or service not known|Temporary failure in name resolution|getaddrinfo failed|Failed to resolve|No address associated with hostname|Connection refused|Network is unreachable|No route to host|Connection reset|timed out|Unable to connect/i,
      '无法连接到网站：请检查网络连接后再试。'],
    [/No application is registered as handling this file|Failed to find default application|No application found/i,
      '系统中没有能打开这类文件的程序：请安装相应的程序，或在文件管理器中打开。'],
    [/Operation not supported|The specified location is not supported|No such file or directory/i,
      '系统无法打开这个位置：文件可能已被移动或删除。']
  ];

  // The hint for an error text, or '' when it is not a well-known one.
  function errorHint(detailText) {
    const text = asText(detailText);
    for (const [pattern, hint] of ERROR_HINTS) {
      if (pattern.test(text)) return hint;
    }
    return '';
  }

  // Shows the hint for `detailText` in `target` (hidden when there is none); answers it.
  function showErrorHint(target, detailText) {
    const hint = errorHint(detailText);
    target.textContent = hint;
    target.hidden = hint === '';
    return hint;
  }

  // A message's hint lives in its own element right after it, so the message keeps its text.
  function showMessageHint(target, text) {
    let hintEl = target.nextElementSibling;
    if (hintEl == null || !hintEl.classList.contains('hint')) {
      if (errorHint(text) === '') return;
      hintEl = document.createElement('p');
      hintEl.className = 'hint msg-hint';
      hintEl.setAttribute('aria-live', 'polite');
      target.after(hintEl);
    }
    showErrorHint(hintEl, text);
  }

  function showMessage(target, text, kind) {
    target.textContent = text;
    showMessageHint(target, kind === 'error' ? text : '');
    target.dataset.kind = kind;
    target.hidden = text === '';
  }

  return { showErrorHint, showMessage };
})();
