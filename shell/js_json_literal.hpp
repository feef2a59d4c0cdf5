#pragma once
// A JSON value written as a script literal: every text through js_text_literal, so a
// record made of outside texts (paths, tool output) reaches the page exactly as it was
// and can never end the literal early. Pure function, safe on any thread.

#include <nlohmann/json.hpp>
#include <string>

namespace velmo {

std::string js_json_literal(const nlohmann::ordered_json& value);

}  // namespace velmo
