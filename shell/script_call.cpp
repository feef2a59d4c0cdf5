#include "shell/script_call.hpp"

#include "shell/js_json_literal.hpp"

namespace velmo {

ScriptCall::ScriptCall(std::string_view fn) : ScriptCall("", fn) {}

ScriptCall::ScriptCall(std::string prefix, std::string_view fn) : script_(std::move(prefix)) {
  script_ += fn;
  script_ += "()";
}

ScriptCall ScriptCall::if_defined(std::string_view fn) {
  return ScriptCall("typeof " + std::string(fn) + "==='function'&&", fn);
}

ScriptCall& ScriptCall::arg(const JsValue& value) { return append(js_literal(value)); }

ScriptCall& ScriptCall::json_arg(const nlohmann::ordered_json& value) { return append(js_json_literal(value)); }

ScriptCall& ScriptCall::append(const std::string& literal) {
  // The closing parenthesis stays last, so the text is a whole call at every step.
  script_.pop_back();
  if (args_++ > 0) script_ += ',';
  script_ += literal;
  script_ += ')';
  return *this;
}

}  // namespace velmo
