#pragma once
// The bridge class: every operation the page may call (lower camel case), with
// what it needs to do its work. One instance per run, made by main.
//
// Threads: every operation may be called from any thread except the UI thread
// (pickFolder blocks until its dialog closes); several at once are fine.
// Failures: download, pickFolder, openFolder and openFile throw std::exception
// subclasses whose what() the page shows; saveHistory and loadHistory never throw.
// getTools and updateTool never throw; start_tool_check is for main, once the window
// is attached.

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "shell/desktop.hpp"
#include "shell/report_channel.hpp"
#include "shell/startup_settings.hpp"
#include "shell/tool_check.hpp"
#include "shell/update_gate.hpp"

namespace velmo {

struct DownloadAnswer {
  bool ok = false;
  std::string msg;

  bool operator==(const DownloadAnswer&) const = default;
};

class Api {
 public:
  using Json = nlohmann::ordered_json;

  // `probe_limit` bounds the probe run of every job.
  Api(StartupSettings settings, std::shared_ptr<ReportChannel> channel, std::shared_ptr<Desktop> desktop,
      std::chrono::milliseconds probe_limit = std::chrono::seconds(120));

  DownloadAnswer download(const std::string& url, bool audio, const std::string& outdir);
  std::string getDefaultPath() const;
  std::string pickFolder();
  void openFolder(const std::string& path = "");
  void openFile(const std::string& path);
  void saveHistory(const Json& items);
  Json loadHistory();
  // The latest tool check's record, null before the first has ended.
  Json getTools() const;
  // Starts yt-dlp's self-update in the background, refused while a download runs.
  DownloadAnswer updateTool();

  // Starts the tool check in the background; the page hears of it through setTools.
  void start_tool_check();

  const StartupSettings& settings() const { return settings_; }

 private:
  StartupSettings settings_;
  std::shared_ptr<ReportChannel> channel_;
  std::shared_ptr<Desktop> desktop_;
  std::chrono::milliseconds probe_limit_;
  std::shared_ptr<ToolCheck> tool_check_;
  std::shared_ptr<UpdateGate> update_gate_ = std::make_shared<UpdateGate>();
};

}  // namespace velmo
