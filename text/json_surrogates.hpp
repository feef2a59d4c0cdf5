#pragma once
// JSON text that a strict reader refuses whole for one bad escape: "\ud800" with no
// low surrogate after it (Python's json writes lone surrogates so). Pure; any thread.

#include <string>
#include <string_view>

namespace velmo::text {

// `json` with every "\u" escape of a surrogate that is not one half of a pair turned
// into "\ufffd", so that only the string that held it changes. Everything else, pairs
// and a backslash escaped before a "u" included, is kept as it is.
std::string with_lone_surrogates_replaced(std::string_view json);

}  // namespace velmo::text
