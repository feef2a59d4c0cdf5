#pragma once
// The page report channel: turns a job's events and the tools' reports into calls
// of page functions (ScriptCall) and hands them to the window. A job's calls carry
// its number after the event's own arguments:
//   setProgress(pct, phase, detail, speed, eta, job, state)  state: job_state_record
//   addItem(item, job)  once the item is in the kept list (history/history_list.hpp) and saved
//   chooseParts({audio,folder,parts:[{number,title,duration,link[,item][,chosen]},...][,list:{kind,title}]}, job)
//     item: only for a part downloaded as that item of the list or video at its link;
//     chosen: only false, for a part the chooser starts with unticked
//   setNotice(kind, text, job)
// setNotice, setTools, toolUpdate, toolUpdateEnd, toolInstallProgress,
// toolInstallEnd, and the account's qrLoginState and setAccount
// (shell/site_account.hpp) are called only where the page defines them.
//
// Threads: attach() is called once on the UI thread before the window loop runs;
// every other member may then be called from any thread. Calls made before a
// window is attached are dropped, not queued.

#include <atomic>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/reports.hpp"
#include "history/history_list.hpp"
#include "shell/script_call.hpp"
#include "shell/script_target.hpp"
#include "tools/tool_reports.hpp"

namespace velmo {

class ReportChannel final : public JobEvents, public ToolReports {
 public:
  // The channel keeps the window alive for as long as a job may still call it.
  void attach(std::shared_ptr<ScriptTarget> window);

  // The list every finished item joins, and the folder showStorageProblem names when
  // its save fails. Called once, before any job starts.
  void keep_history(std::shared_ptr<history::HistoryList> list, std::string data_folder);

  void run(const ScriptCall& call);

  void progress(JobId job, const ProgressReport& report) override;
  void add_item(JobId job, const HistoryItem& item) override;
  void choose_parts(JobId job, const PartsOffer& offer) override;
  void notice(JobId job, const Notice& notice) override;

  // The tool check's record; one line of a running yt-dlp update; its end (exit status,
  // or the reason it could not run).
  void tools(const nlohmann::ordered_json& record) override;
  void tool_update_line(const std::string& line) override;
  void tool_update_end(int exit_status, const std::string& error) override;
  // Velmo's own yt-dlp install: its progress {phase, received, total, automatic} and its
  // end {status, version, message, detail, automatic}.
  void tool_install_progress(const nlohmann::ordered_json& record);
  void tool_install_end(const nlohmann::ordered_json& record);

 private:
  std::shared_ptr<ScriptTarget> window_holder_;
  std::atomic<ScriptTarget*> window_{nullptr};
  std::shared_ptr<history::HistoryList> history_;
  std::string data_folder_;
};

}  // namespace velmo
