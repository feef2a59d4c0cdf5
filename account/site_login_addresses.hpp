#pragma once
// The site's addresses for logging in with its phone app, in one place.

#include <string_view>

namespace velmo::account {

// Answers {"code":0,"data":{"url":…,"qrcode_key":…}}; the QR code shows data.url.
inline constexpr std::string_view kQrGenerateAddress =
    "https://passport.bilibili.com/x/passport-login/web/qrcode/generate";
// Followed by "?qrcode_key=<key>"; data.code tells the state, and the answer that
// says logged in sets the session cookies.
inline constexpr std::string_view kQrPollAddress = "https://passport.bilibili.com/x/passport-login/web/qrcode/poll";
// With the session cookies: data.isLogin, data.uname, data.vipStatus.
inline constexpr std::string_view kNavAddress = "https://api.bilibili.com/x/web-interface/nav";
// POST with the form field biliCSRF = the bili_jct cookie.
inline constexpr std::string_view kLogoutAddress = "https://passport.bilibili.com/login/exit/v2";

}  // namespace velmo::account
