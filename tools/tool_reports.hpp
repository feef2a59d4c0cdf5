#pragma once
// Where the tool check and the updater tell the page what they found and did.
// Implementations must accept calls from any thread.

#include <nlohmann/json.hpp>
#include <string>

namespace velmo {

class ToolReports {
 public:
  virtual ~ToolReports() = default;
  // The tool check's record.
  virtual void tools(const nlohmann::ordered_json& record) = 0;
  // One line of a running yt-dlp update; its end (exit status, or the reason it could not run).
  virtual void tool_update_line(const std::string& line) = 0;
  virtual void tool_update_end(int exit_status, const std::string& error) = 0;
};

}  // namespace velmo
