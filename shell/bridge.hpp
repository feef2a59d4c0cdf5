#pragma once
// Calls into Api by name with JSON arguments, as the page makes them.
// Thread: any thread except the UI thread (an operation may block).

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "shell/api.hpp"

namespace velmo {

// A bridge call that failed; what() is the text the page's Error carries.
class BridgeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Runs the public operation `method` with the positional arguments in `args` (a JSON
// array) and returns its result in JSON shape (null for nothing). Unknown methods,
// wrong arguments and failures of the operation throw BridgeError.
nlohmann::ordered_json call_api(Api& api, std::string_view method, const nlohmann::ordered_json& args);

// The names call_api accepts, for the page-side bridge object.
const std::vector<std::string>& api_method_names();

}  // namespace velmo
