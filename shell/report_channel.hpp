#pragma once
// The page report channel: turns reports into script calls of the page functions
// setProgress and addItem, with every argument written as a literal, and hands
// them to the window. A job's reports carry its number as one more argument at the
// end: setProgress(pct, phase, detail, speed, eta, id) and addItem(item, id).
// setNotice, setTools, toolUpdate and toolUpdateEnd are called only where the page
// defines them.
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
#include "tools/tool_reports.hpp"

namespace velmo {

class ReportChannel final : public Reporter, public JobSink, public ToolReports {
 public:
  // The channel keeps the window alive for as long as a job may still call it.
  void attach(std::shared_ptr<ScriptTarget> window);

  void _js(std::string_view fn, const std::vector<JsValue>& args);
  void _progress(const ProgressReport& report);
  void _progress(const ProgressReport& report, JobId job);

  void progress(const ProgressReport& report) override { _progress(report); }
  void add_item(const HistoryItem& item) override;
  void progress(const ProgressReport& report, JobId job) override { _progress(report, job); }
  void add_item(const HistoryItem& item, JobId job) override;
  // chooseParts({audio,folder,parts:[{number,title,duration,link},...]}[, job]).
  void choose_parts(const PartsOffer& offer) override;
  void choose_parts(const PartsOffer& offer, JobId job) override;

  // The tool check's record; one line of a running yt-dlp update; its end (exit status,
  // or the reason it could not run). Each is called only when the page defines it.
  void tools(const nlohmann::ordered_json& record) override;
  void tool_update_line(const std::string& line) override;
  void tool_update_end(int exit_status, const std::string& error) override;
  // Velmo's own yt-dlp install: its progress {phase, received, total, automatic} and its
  // end {status, version, message, detail, automatic}; only where the page defines them.
  void tool_install_progress(const nlohmann::ordered_json& record);
  void tool_install_end(const nlohmann::ordered_json& record);

  // setNotice(kind, text[, job]).
  void notice(const Notice& notice) override;
  void notice(const Notice& notice, JobId job) override;

 private:
  void run_call(const std::string& script);
  void run_if_defined(std::string_view fn, const std::string& arguments);

  std::shared_ptr<ScriptTarget> _window_holder;
  std::atomic<ScriptTarget*> _window{nullptr};
};

}  // namespace velmo
