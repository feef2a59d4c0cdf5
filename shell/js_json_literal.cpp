/*
 * Turns a JSON value into script text by recursion: a scalar becomes one literal, while an array
 * or object joins the literals of its elements, so deep nesting means deep recursion. Texts, keys
 * and floating numbers go through the writers of js_literal.
 */
#include "shell/js_json_literal.hpp"

#include "shell/js_literal.hpp"

namespace velmo {

std::string js_json_literal(const nlohmann::ordered_json& value) {
  using Json = nlohmann::ordered_json;
  switch (value.type()) {
    case Json::value_t::boolean:
      return value.get<bool>() ? "true" : "false";
    case Json::value_t::number_integer:
      return std::to_string(value.get<std::int64_t>());
    case Json::value_t::number_unsigned:
      return std::to_string(value.get<std::uint64_t>());
    case Json::value_t::number_float:
      return js_number_literal(value.get<double>());
    case Json::value_t::string:
      return js_text_literal(value.get_ref<const std::string&>());
    case Json::value_t::array: {
      std::string out = "[";
      for (const auto& element : value) {
        // Size 1 means only the opening bracket is there, so the first element gets no comma.
        if (out.size() > 1) out += ',';
        out += js_json_literal(element);
      }
      return out + "]";
    }
    case Json::value_t::object: {
      std::string out = "{";
      for (const auto& [key, element] : value.items()) {
        if (out.size() > 1) out += ',';
        out += js_text_literal(key) + ":" + js_json_literal(element);
      }
      return out + "}";
    }
    // Null lands here, as do binary and discarded values, which have no case of their own.
    default:
      return "null";
  }
}

}  // namespace velmo
