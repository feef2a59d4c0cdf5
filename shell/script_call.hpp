#pragma once
// One call of a page function, every argument written as a literal by the literal
// writers (js_literal, js_json_literal), so that no text can end its literal early.
// A plain value type; safe on any thread.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "shell/js_literal.hpp"

namespace velmo {

class ScriptCall {
 public:
  // fn(args...): a function every page defines.
  explicit ScriptCall(std::string_view fn);
  // typeof fn==='function'&&fn(args...): a function only some pages define.
  static ScriptCall if_defined(std::string_view fn);

  ScriptCall& arg(const JsValue& value);
  // A record or list, or null.
  ScriptCall& json_arg(const nlohmann::ordered_json& value);

  const std::string& script() const { return script_; }

 private:
  ScriptCall(std::string prefix, std::string_view fn);
  ScriptCall& append(const std::string& literal);

  std::string script_;
  std::size_t args_ = 0;
};

}  // namespace velmo
