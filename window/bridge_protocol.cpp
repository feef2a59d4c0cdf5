/*
 * Turns one JSON call from the page into a call_api call and packs the outcome as text. For posted
 * calls, the number read by posted_call_id and the outcome of serve_bridge_message meet again in
 * posted_answer. No state is kept between calls.
 */
#include "window/bridge_protocol.hpp"

#include <exception>
#include <nlohmann/json.hpp>

#include "shell/bridge.hpp"

namespace velmo::ui {
namespace {

using Json = nlohmann::ordered_json;

// JavaScript numbers count whole numbers exactly up to here.
constexpr std::int64_t kLargestExactNumber = (std::int64_t{1} << 53) - 1;

}  // namespace

BridgeAnswer serve_bridge_message(Api& api, std::string_view message_json) noexcept {
  try {
    // With exceptions switched off, malformed JSON comes back as a discarded value, which the next
    // test turns away.
    const Json message = Json::parse(message_json, nullptr, false);
    if (message.is_discarded() || !message.is_object() || !message.contains("method") ||
        !message["method"].is_string() || !message.contains("args") || !message["args"].is_array()) {
      return {false, "无效的调用"};
    }
    const Json result = call_api(api, message["method"].get<std::string>(), message["args"]);
    // Invalid UTF-8 in a result is replaced; the default handler would throw and report a call
    // that already ran as failed.
    return {true, result.dump(-1, ' ', false, Json::error_handler_t::replace)};
  } catch (const std::exception& error) {
    return {false, error.what()};
  } catch (...) {
    return {false, "未知错误"};
  }
}

std::optional<std::int64_t> posted_call_id(std::string_view message_json) noexcept {
  const Json message = Json::parse(message_json, nullptr, false);
  if (message.is_discarded() || !message.is_object()) return std::nullopt;
  const auto id = message.find("id");
  if (id == message.end()) return std::nullopt;
  // The parser stores 7 as unsigned and -7 as signed; 7.0 is a float and yields nothing.
  if (id->is_number_unsigned()) {
    const auto value = id->get<std::uint64_t>();
    if (value <= static_cast<std::uint64_t>(kLargestExactNumber)) return static_cast<std::int64_t>(value);
  } else if (id->is_number_integer()) {
    const auto value = id->get<std::int64_t>();
    if (value >= 0 && value <= kLargestExactNumber) return value;
  }
  return std::nullopt;
}

std::string posted_answer(std::int64_t id, const BridgeAnswer& answer) {
  // A successful answer.text is already JSON but travels as a string, so the page parses it a
  // second time.
  return Json{{"id", id}, {"ok", answer.ok}, {"text", answer.text}}.dump(-1, ' ', false,
                                                                         Json::error_handler_t::replace);
}

}  // namespace velmo::ui
