#include "shell/job_operations.hpp"

#include <utility>
#include <variant>

#include "engine/identifier.hpp"
#include "engine/list_listing.hpp"
#include "platform/path_text.hpp"
#include "shell/output_folder.hpp"

namespace velmo {

JobOperations::JobOperations(std::string default_folder, const std::string& settings_file, unsigned no_window,
                             std::chrono::milliseconds probe_limit, std::shared_ptr<ReportChannel> channel,
                             std::shared_ptr<UpdateGate> gate, std::shared_ptr<YtdlpMaintenance> maintenance,
                             std::shared_ptr<SiteAccount> account)
    : default_folder_(std::move(default_folder)),
      settings_(settings::SettingsStore::shared(platform::path_from_utf8(settings_file))),
      no_window_(no_window),
      probe_limit_(probe_limit),
      channel_(std::move(channel)),
      gate_(std::move(gate)),
      maintenance_(std::move(maintenance)),
      account_(std::move(account)) {}

StartAnswer JobOperations::download(const std::string& url, bool audio, const std::string& folder, PartsHandling parts,
                                    int playlist_item) {
  std::string prepared = prepare_output_folder(folder, default_folder_);
  auto link = url.find('\0') == std::string::npos ? resolve_link(url) : std::nullopt;
  if (!link) return StartAnswer{false, "无法识别的视频标识: " + url};
  JobTools tools{maintenance_->ytdlp_in_use(), maintenance_->ffmpeg_in_use(), no_window_, probe_limit_,
                 settings_->options()};
  tools.names = names_;
  // The job holds the channel, so reports stay deliverable whatever outlives whom.
  std::shared_ptr<JobEvents> events = channel_;
  // The job's own copy of the session lives until the job has ended.
  std::shared_ptr<account::SessionCopy> session;
  if (tools.options.cookies.mode == CookieMode::account) {
    session = account_->session_for_download();
    if (session) {
      tools.options.cookies.file = platform::path_to_utf8(session->file());
      events = watch_session(std::move(events), account_);
    } else {
      tools.options.cookies = CookieSource{};
    }
  }
  if (!gate_->try_start_download()) return StartAnswer{false, "yt-dlp 正在更新，请等更新结束后再开始下载"};
  jobs_.set_limit(static_cast<std::size_t>(settings_->concurrent_downloads()));
  auto started = jobs_.start(JobRequest{std::move(*link), std::move(prepared), audio, parts, playlist_item}, tools,
                             std::move(events), [gate = gate_, session]() mutable {
                               gate->download_ended();
                               session.reset();
                             });
  if (auto* error = std::get_if<std::string>(&started)) {
    gate_->download_ended();
    return StartAnswer{false, *error};
  }
  return StartAnswer{true, "started", std::get<JobId>(started)};
}

void JobOperations::apply_download_limit() {
  jobs_.set_limit(static_cast<std::size_t>(settings_->concurrent_downloads()));
}

bool JobOperations::cancel(JobId id) { return jobs_.cancel(id); }

std::size_t JobOperations::running() const { return jobs_.running(); }

void JobOperations::cancel_all() { jobs_.cancel_all(); }

void JobOperations::describe(OperationTable<JobOperations>& table) {
  table.add("download", [](JobOperations& jobs, const std::string& url, bool audio, const std::string& folder) {
    return jobs.download(url, audio, folder);
  });
  // A number that is no job's number names no running job.
  table.add("cancel", [](JobOperations& jobs, JobNumber number) { return number.job && jobs.cancel(*number.job); });
  // The same download for a page that can let the user pick the parts of a video in several parts.
  table.add("downloadChoosingParts",
            [](JobOperations& jobs, const std::string& url, bool audio, const std::string& folder) {
              return jobs.download(url, audio, folder, PartsHandling::offer_to_page);
            });
  // One entry of a list, or one branch of an interactive video, chosen in the chooser:
  // it has no link of its own, only its place in what `url` names.
  table.add(
      "downloadListItem",
      [](JobOperations& jobs, const std::string& url, const nlohmann::ordered_json& item, bool audio,
         const std::string& folder) -> StartAnswer {
        if (!item.is_number_integer() || item.get<long long>() < 1 ||
            item.get<long long>() > static_cast<long long>(kMaxListEntries)) {
          throw BridgeError("downloadListItem: 第 2 个参数应为 1 到 " + std::to_string(kMaxListEntries) + " 的序号");
        }
        return jobs.download(url, audio, folder, PartsHandling::download_each, static_cast<int>(item.get<long long>()));
      });
}

}  // namespace velmo
