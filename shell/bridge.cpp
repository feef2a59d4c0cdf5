/*
 * Looks up the page's calls in one table of Api's operations, which also supplies the list of
 * names.
 */
#include "shell/bridge.hpp"

namespace velmo {
namespace {

const OperationTable<Api>& operations() {
  // Built on first use; C++ makes threads that arrive meanwhile wait.
  static const OperationTable<Api> table = [] {
    OperationTable<Api> described;
    Api::describe(described);
    return described;
  }();
  return table;
}

}  // namespace

const std::vector<std::string>& api_method_names() {
  static const std::vector<std::string> names = operations().names();
  return names;
}

nlohmann::ordered_json call_api(Api& api, std::string_view method, const nlohmann::ordered_json& args) {
  return operations().call(api, method, args);
}

}  // namespace velmo
