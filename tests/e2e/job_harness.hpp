#pragma once
// What the end-to-end tests share: a temporary folder, the bridge wired to a
// recording window the way the program's main wires it, and small checks on what
// a job left behind. Used from the test's thread.

#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/tool_command.hpp"
#include "platform/http_client.hpp"
#include "shell/api.hpp"
#include "shell/report_channel.hpp"
#include "support/recording_target.hpp"
#include "support/temp_folder.hpp"

namespace velmo::e2e {

using velmo::testing::TempFolder;

// The yt-dlp the real-tool tests run: the environment's VELMO_E2E_YT_DLP_COMMAND (a
// JSON array of strings: the program and its leading arguments) when it is set,
// else the yt-dlp found at configure time. Throws std::runtime_error when the
// variable is set but is not such an array.
ToolCommand ytdlp_under_test();

// One Api with its report channel and a recording window; no desktop.
class JobHarness {
 public:
  // `site_trust`: how the account's own requests reach a replica of the site. The
  // data folder (the session file's) is the harness's temporary folder.
  explicit JobHarness(ToolCommand ytdlp = ytdlp_under_test(),
                      std::chrono::milliseconds probe_limit = std::chrono::seconds(120), std::string ffmpeg = "",
                      platform::HttpTestTrust site_trust = {});
  // Waits until `done` holds for the progress and item calls so far; returns whether it did in time.
  bool wait_until(const std::function<bool(const std::vector<std::string>&)>& done, std::chrono::milliseconds timeout);

  Api& api() { return *api_; }
  const std::filesystem::path& data_folder() const { return default_folder_.path(); }
  // The progress and item calls, in order; notices are kept apart.
  std::vector<std::string> scripts() const;
  // The setNotice calls, in order.
  std::vector<std::string> notices() const;
  // The account's calls (qrLoginState, setAccount), in order, and waiting for one
  // that holds `part`.
  std::vector<std::string> account_calls() const;
  bool wait_for_account_call(std::string_view part, std::chrono::milliseconds timeout);
  // Waits until `jobs` jobs have ended (an addItem call or a failure report each);
  // returns whether they did in time.
  bool wait_for_job_ends(std::size_t jobs, std::chrono::milliseconds timeout);
  // How many jobs have ended so far.
  std::size_t job_ends() const;

 private:
  TempFolder default_folder_;
  std::shared_ptr<testing::RecordingTarget> window_ = std::make_shared<testing::RecordingTarget>();
  std::shared_ptr<ReportChannel> channel_ = std::make_shared<ReportChannel>();
  std::unique_ptr<Api> api_;
};

// Names in the folder that do not begin with ".", sorted.
std::vector<std::string> visible_entries(const std::filesystem::path& folder);

// The size text of a finished item, worked out with printf's rounding: MiB with one
// decimal, then " MB".
std::string expected_size_text(std::uintmax_t bytes);

// Whether `text` is HH:MM:SS local time of some second from `from` to `to`.
bool is_clock_text_between(const std::string& text, std::time_t from, std::time_t to);

// The codec_type of every stream of a media file, as ffprobe lists them.
std::vector<std::string> stream_types(const std::filesystem::path& file);

// Whether no process with this id is alive (none at all, or only a zombie left).
bool process_is_gone(int pid);

}  // namespace velmo::e2e
