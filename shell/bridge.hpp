#pragma once
// Calls into Api by name with JSON arguments, as the page makes them.
// Thread: any thread except the UI thread (an operation may block).

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "shell/api.hpp"
#include "shell/operation_table.hpp"

namespace velmo {

// Runs the operation `method` with the positional arguments in `args` (a JSON array)
// and returns its result in JSON shape (null for nothing). Unknown methods, wrong
// arguments and failures of the operation throw BridgeError.
nlohmann::ordered_json call_api(Api& api, std::string_view method, const nlohmann::ordered_json& args);

// The names call_api accepts, for the page-side bridge object.
const std::vector<std::string>& api_method_names();

}  // namespace velmo
