#pragma once
// The page's answer to starting work that goes on in the background: {ok, msg} as
// the original page knows it, and the started job's "id" where there is one.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "engine/reports.hpp"

namespace velmo {

struct StartAnswer {
  bool ok = false;
  std::string msg;
  std::optional<JobId> id = std::nullopt;

  bool operator==(const StartAnswer&) const = default;
};

inline void to_json(nlohmann::ordered_json& json, const StartAnswer& answer) {
  json = {{"ok", answer.ok}, {"msg", answer.msg}};
  if (answer.id) json["id"] = *answer.id;
}

}  // namespace velmo
