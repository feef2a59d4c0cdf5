#pragma once
// The page report channel: turns reports into script calls of the page functions
// setProgress, addItem and setNotice, with every argument written as a literal, and hands
// them to the window.
//
// Threads: attach() is called once on the UI thread before the window loop runs;
// _js and _progress may then be called from any thread. Calls made before a window
// is attached are dropped, not queued.

#include <atomic>
#include <memory>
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
  // Calls the page's setNotice(kind, text).
  void notice(const Notice& notice) override;

 private:
  std::shared_ptr<ScriptTarget> _window_holder;
  std::atomic<ScriptTarget*> _window{nullptr};
};

}  // namespace velmo
