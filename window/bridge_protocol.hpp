#pragma once
// The bridge between the page and Api, as both windows speak it. The page sends
// {"method": name, "args": [...]} and hears back the result as JSON text or the
// failure's text. A page that posts its calls and hears the answers as messages (the
// WebView2 window) adds a number to each call: {"id", "method", "args"} is answered
// with {"id", "ok", "text"}.
//
// Which page may call is the window's part: it serves a message only while its view
// shows its own page (page_address.hpp).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/api.hpp"

namespace velmo::ui {

// The outcome of one bridge message.
struct BridgeAnswer {
  bool ok = false;
  std::string text;  // ok: the result as JSON text; otherwise the failure's text
};

// Any thread but the UI thread (an operation may block). Serves one message, given
// as JSON text; never throws.
BridgeAnswer serve_bridge_message(Api& api, std::string_view message_json) noexcept;

// The number of a posted call: a whole number from 0 to 2^53 - 1 under "id"; nothing
// when the message has none, and then no answer can reach the page.
std::optional<std::int64_t> posted_call_id(std::string_view message_json) noexcept;

// {"id": id, "ok": answer.ok, "text": answer.text} as JSON text.
std::string posted_answer(std::int64_t id, const BridgeAnswer& answer);

// The text a window answers with when the view shows anything but its own page.
inline constexpr const char* kNotOwnPage = "拒绝: 不是程序自己的页面";

}  // namespace velmo::ui
