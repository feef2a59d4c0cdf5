#pragma once
// The page report channel: turns reports into script calls of the page functions
// setProgress and addItem (and setTools, toolUpdate, toolUpdateEnd, which a page may lack), with every argument written
// as a literal, and hands them to the window.
//
// Threads: attach() is called once on the UI thread before the window loop runs;
// _js and _progress may then be called from any thread. Calls made before a window
// is attached are dropped, not queued.

#include <atomic>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "engine/reports.hpp"
#include "shell/js_literal.hpp"
#include "shell/script_target.hpp"

namespace velmo {

class ReportChannel final : public Reporter {
 public:
  // The channel keeps the window alive for as long as a job may still call it.
  void attach(std::shared_ptr<ScriptTarget> window);

  void _js(std::string_view fn, const std::vector<JsValue>& args);
  void _progress(const ProgressReport& report);

  void progress(const ProgressReport& report) override { _progress(report); }
  void add_item(const HistoryItem& item) override;

  // The tool check's record; one line of a running yt-dlp update; its end (exit status,
  // or the reason it could not run). Each is called only when the page defines it.
  void tools(const nlohmann::ordered_json& record);
  void tool_update_line(const std::string& line);
  void tool_update_end(int exit_status, const std::string& error);

 private:
  void run_if_defined(std::string_view fn, const std::string& arguments);

  std::shared_ptr<ScriptTarget> _window_holder;
  std::atomic<ScriptTarget*> _window{nullptr};
};

}  // namespace velmo
