#pragma once
// Literal forms of script-call arguments, so that the page receives every text
// exactly as it was. Pure functions, safe on any thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "engine/reports.hpp"

namespace velmo {

// A whole number of the engine (a job number) is written like an int.
using JsValue = std::variant<int, double, std::string, HistoryItem, std::uint64_t>;

std::string js_literal(const JsValue& value);
std::string js_text_literal(std::string_view text);
std::string js_number_literal(double value);
// fn(arg1,arg2,...) with every argument as its literal.
std::string js_call(std::string_view fn, const JsValue* args, std::size_t count);

}  // namespace velmo
