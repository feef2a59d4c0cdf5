#include "engine/job.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/announced_result.hpp"
#include "engine/commands.hpp"
#include "engine/download_output.hpp"
#include "engine/file_name.hpp"
#include "engine/history_item.hpp"
#include "engine/list_run.hpp"
#include "engine/list_titles.hpp"
#include "engine/name_claims.hpp"
#include "engine/parts_listing.hpp"
#include "engine/probe_error.hpp"
#include "engine/site_link.hpp"
#include "engine/site_list.hpp"
#include "engine/video_extras.hpp"
#include "engine/video_facts.hpp"
#include "engine/video_parts.hpp"
#include "platform/locations.hpp"
#include "platform/path_text.hpp"
#include "platform/process.hpp"
#include "text/unicode_text.hpp"

namespace velmo {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kShownFailureLength = 150;
constexpr const char* kLiveRoomRefusal = "暂不支持直播间，请粘贴视频或列表的链接";
// The danmaku run fetches one small file.
constexpr auto kDanmakuLimit = std::chrono::seconds(120);

// A job's end before its result: the step that failed and the failure text the page shows.
struct JobFailure {
  FailedStep step;
  std::string phase;
  std::string detail;
};

void report_failure(JobEvents& events, JobId job, const JobFailure& failure) {
  events.progress(job,
                  ProgressReport{.pct = 0,
                                 .phase = failure.phase,
                                 .detail = std::string(text::first_code_points(failure.detail, kShownFailureLength)),
                                 .stage = JobStage::failed,
                                 .failure = failure.step});
}

JobFailure exception_failure(std::string message) {
  return JobFailure{FailedStep::error, "❌ 异常", std::move(message)};
}

std::string decode_captured(const std::string& bytes) {
  return text::normalize_line_breaks(text::decode_utf8_lossy(bytes));
}

// The video id in a watch-page link: ".../video/<id>[/?#...]".
std::string_view video_id_of(std::string_view link) {
  const auto at = link.find("/video/");
  if (at == std::string_view::npos) return {};
  const std::string_view id = link.substr(at + 7);
  return id.substr(0, id.find_first_of("/?#"));
}

// Which entries start chosen: only the one `chosen_video` names when it names one of
// them; all of them otherwise.
std::vector<bool> chosen_entries(const std::vector<ListEntry>& entries, std::string_view chosen_video) {
  const std::string_view wanted = video_id_of(chosen_video);
  std::vector<bool> chosen(entries.size(), wanted.empty());
  bool found = false;
  for (std::size_t i = 0; i < entries.size() && !wanted.empty(); ++i) {
    chosen[i] = entries[i].item == 0 && video_id_of(entries[i].link) == wanted;
    found = found || chosen[i];
  }
  if (!found) chosen.assign(entries.size(), true);
  return chosen;
}

struct Entry {
  fs::path path;
  std::string name;
};

// The newest visible entry of the folder; listing order breaks ties. A missing or
// unreadable folder lists as empty. A vanished entry is a failure.
std::variant<std::optional<Entry>, JobFailure> newest_entry(const std::string& outdir) {
  std::vector<std::pair<Entry, fs::file_time_type>> entries;
  std::error_code ec;
  fs::directory_iterator it(platform::path_from_utf8(outdir), ec);
  if (ec) return std::optional<Entry>();
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return std::optional<Entry>();
    std::string name = platform::path_to_utf8(it->path().filename());
    if (name.starts_with(".")) continue;
    auto time = fs::last_write_time(it->path(), ec);
    if (ec) return exception_failure(ec.message() + ": " + platform::path_to_utf8(it->path()));
    entries.push_back({Entry{it->path(), std::move(name)}, time});
  }
  if (ec || entries.empty()) return std::optional<Entry>();
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  return std::optional<Entry>(entries.front().first);
}

// A folder counts as size 0; it never shows as more than 0.0 MB anyway.
std::variant<std::uintmax_t, JobFailure> entry_size(const fs::path& path) {
  std::error_code ec;
  auto status = fs::status(path, ec);
  if (ec) return exception_failure(ec.message() + ": " + platform::path_to_utf8(path));
  if (fs::is_directory(status)) return std::uintmax_t{0};
  auto size = fs::file_size(path, ec);
  if (ec) return exception_failure(ec.message() + ": " + platform::path_to_utf8(path));
  return size;
}

class Job {
 public:
  Job(const JobRequest& request, const JobTools& tools, JobId id, JobEvents& events, JobControl& control)
      : link_(request.link),
        request_item_(request.playlist_item),
        outdir_(request.outdir),
        audio_(request.audio),
        parts_(request.parts),
        tools_(tools),
        id_(id),
        events_(events),
        control_(control) {}

  void run() {
    const std::optional<SiteLink> site = classify_link(link_);
    const LinkKind kind = site ? site->kind : LinkKind::video;
    if (kind == LinkKind::live_room)
      return end_with(JobFailure{FailedStep::probe, "❌ 解析失败", kLiveRoomRefusal}, true);
    report(2, "🔍 正在解析视频信息…", "调用 yt-dlp 获取元数据", JobStage::probing);
    probe_deadline_ = std::chrono::steady_clock::now() + tools_.probe_limit;
    if (request_item_ != 0) return download_item();
    if (kind == LinkKind::dynamic_post && !resolve_post()) return;
    if (auto list = recognise_list(link_)) return list_whole(*list);
    if (parts_ == PartsHandling::offer_to_page) return offer_or_download();
    auto entries = probe().entries;
    if (entries.empty() || control_.cancelled()) return;
    if (entries.size() == 1) return download_part(link_, entries.front(), true);
    auto parts = several_parts(entries);
    if (!parts) return;
    const std::size_t count = std::min(parts->size(), entries.size());
    for (std::size_t i = 0; i < count && !control_.cancelled(); ++i) {
      const VideoPart& part = (*parts)[i];
      item_ = part.item;
      download_part(part.link, entries[i], i + 1 == count);
    }
  }

 private:
  struct Probed {
    std::vector<ProbeEntry> entries;
    bool ended_early = false;  // the entries are only the probe's first ones
  };

  // The item the job was asked for: that entry alone, probed and downloaded.
  void download_item() {
    item_ = request_item_;
    auto entries = probe().entries;
    if (entries.empty() || control_.cancelled()) return;
    download_part(link_, entries.front(), true);
  }

  // The video a dynamic post holds becomes the job's link; false when the job ended.
  bool resolve_post() {
    auto outcome = run_probe(post_video_command(tools_.ytdlp, link_, tools_.options), {}, true);
    if (!outcome) return false;
    const auto& [run, out] = *outcome;
    const std::string video(text::trim(std::string_view(out).substr(0, out.find('\n'))));
    if (run.exit_status != 0 || !is_entry_page_link(video)) {
      end_with(JobFailure{FailedStep::probe, "❌ 解析失败",
                          post_failure(decode_captured(run.err), out, run.exit_status == 0).text},
               true);
      return false;
    }
    // The watch page in the one form every other video link takes.
    const std::optional<SiteLink> site = classify_link(video);
    link_ = site && site->kind == LinkKind::video ? site->link : video;
    return !control_.cancelled();
  }

  // A whole list: its entries flat, offered to the page like a video's parts, or each
  // probed and downloaded in turn.
  void list_whole(const ListLink& list) {
    auto outcome = run_probe(list_listing_command(tools_.ytdlp, list.link, tools_.options), {}, true);
    if (!outcome) return;
    const auto& [run, out] = *outcome;
    auto result = list_run_result(list.kind, run.exit_status, out, decode_captured(run.err), list.link);
    if (auto* failure = std::get_if<ListFailure>(&result)) {
      return end_with(JobFailure{FailedStep::probe, "❌ 解析失败", failure->text}, true);
    }
    auto& listing = std::get<ListListing>(result);
    const bool unnamed = std::any_of(listing.entries.begin(), listing.entries.end(),
                                     [](const ListEntry& entry) { return entry.title.empty(); });
    // Without the titles the chooser shows ids, and at the cap only the list's pages say
    // how long it is: worth one more run, whose failure only leaves them.
    std::optional<std::size_t> total;
    if (unnamed || listing.entries.size() >= kMaxListEntries) {
      auto pages = run_probe(list_pages_command(tools_.ytdlp, list.link, tools_.options), {}, false);
      if (control_.cancelled()) return;
      if (pages && pages->first.exit_status == 0) {
        name_entries(listing, listed_videos(pages->second));
        total = listed_total(pages->second);
      }
    }
    const std::string kind(list_kind_name(list.kind));
    const std::string title = listing.title.empty() ? kind : listing.title;
    events_.progress(id_, ProgressReport{.pct = 5,
                                         .phase = "📺 已找到: " + title,
                                         .detail = list_found_detail(list.kind, listing.entries.size(), total),
                                         .stage = JobStage::found,
                                         .facts = VideoFacts{title}});
    const std::vector<bool> chosen = chosen_entries(listing.entries, list.chosen_video);
    if (parts_ == PartsHandling::download_each) {
      std::vector<ListEntry> wanted;
      for (std::size_t i = 0; i < listing.entries.size(); ++i)
        if (chosen[i]) wanted.push_back(listing.entries[i]);
      return download_listed(wanted);
    }
    std::vector<VideoPart> parts;
    for (std::size_t i = 0; i < listing.entries.size(); ++i) {
      const auto& entry = listing.entries[i];
      parts.push_back(VideoPart{static_cast<int>(i) + 1, entry.title,
                                entry.duration ? std::to_string(static_cast<long long>(*entry.duration)) : "",
                                entry.link, entry.item, chosen[i]});
    }
    if (control_.claim_end()) {
      events_.choose_parts(id_, PartsOffer{audio_, outdir_, std::move(parts), kind, listing.title});
    }
  }

  // Each entry of a list as a download of its own within this job, one after another.
  void download_listed(const std::vector<ListEntry>& entries) {
    for (std::size_t i = 0; i < entries.size() && !control_.cancelled(); ++i) {
      const bool last = i + 1 == entries.size();
      // Each entry's probe has the whole limit: the entries before took their time.
      probe_deadline_ = std::chrono::steady_clock::now() + tools_.probe_limit;
      probe_runs_ = 0;
      item_ = entries[i].item;
      auto outcome = run_probe(for_playlist_item(probe_command(tools_.ytdlp, entries[i].link, tools_.options, audio_),
                                                 tools_.options, item_),
                               {}, true);
      if (!outcome || control_.cancelled()) return;
      auto probed = probe_entries(outcome->second);
      if (outcome->first.exit_status != 0 || probed.empty()) {
        end_with(JobFailure{FailedStep::probe, "❌ 解析失败",
                            probe_error_text(decode_captured(outcome->first.err), outcome->second)},
                 last);
        continue;
      }
      download_part(entries[i].link, probed.front(), last);
    }
  }

  // The probe is ended once it shows kEntriesBeforeListing entries; the parts then come
  // from the quick listing or, when that does not bear them out, from the whole probe.
  void offer_or_download() {
    auto probed = probe(EntryLines(kEntriesBeforeListing), kEntriesBeforeListing);
    if (probed.entries.empty() || control_.cancelled()) return;
    std::optional<std::vector<VideoPart>> parts;
    const bool listed = probed.ended_early;
    if (listed) {
      parts = list_parts(probed.entries);
      if (!parts) {
        if (control_.cancelled()) return;
        probed = probe();
        if (probed.entries.empty() || control_.cancelled()) return;
      }
    }
    const auto& entries = probed.entries;
    if (!parts && entries.size() == 1) return download_part(link_, entries.front(), true);
    report_found(entries.front());
    // A listing that did not bear out the first entries is not asked again.
    if (!parts) parts = listed ? by_place(entries) : several_parts(entries);
    if (!parts) return;
    if (control_.claim_end()) events_.choose_parts(id_, PartsOffer{audio_, outdir_, std::move(*parts)});
  }

  // What the probe found; no entries when it failed (and said so). With `enough` it
  // may be ended early, and then answers only its first `early_entries` entries.
  Probed probe(const std::function<bool(std::string_view)>& enough = {}, std::size_t early_entries = 0) {
    auto outcome =
        run_probe(for_playlist_item(probe_command(tools_.ytdlp, link_, tools_.options, audio_), tools_.options, item_),
                  enough, true);
    if (!outcome) return {};
    const auto& [run, out] = *outcome;
    if (run.ended_early) {
      if (auto first = first_entries(out, early_entries)) return {std::move(*first), true};
      return probe();
    }
    if (run.exit_status != 0) {
      end_with(JobFailure{FailedStep::probe, "❌ 解析失败", probe_error_text(decode_captured(run.err), out)}, true);
      return {};
    }
    return {probe_entries(out)};
  }

  // The parts as the quick listing gives them; nothing when it fails or does not bear
  // out the probe's first entries. Its failures are never shown: the whole probe
  // follows.
  std::optional<std::vector<VideoPart>> list_parts(const std::vector<ProbeEntry>& probed) {
    auto outcome = run_probe(parts_listing_command(tools_.ytdlp, link_, tools_.options, audio_), {}, false);
    if (!outcome || outcome->first.exit_status != 0) return std::nullopt;
    return listed_parts(outcome->second, probed, link_);
  }

  // What the probe's several entries of the video at the job's link are: the parts the
  // site's list of parts bears out, each by its own link; otherwise entries that are
  // not parts (an interactive video's branches), each by its place. Nothing once
  // the job is cancelled.
  std::optional<std::vector<VideoPart>> several_parts(const std::vector<ProbeEntry>& entries) {
    if (auto parts = list_parts(entries)) {
      // The probe's durations are the parts' own to the millisecond; the site lists whole seconds.
      for (std::size_t i = 0; i < entries.size() && i < parts->size(); ++i) (*parts)[i].duration = entries[i].duration;
      return parts;
    }
    if (control_.cancelled()) return std::nullopt;
    return by_place(entries);
  }

  std::vector<VideoPart> by_place(const std::vector<ProbeEntry>& entries) const {
    std::vector<VideoPart> parts;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const int number = static_cast<int>(i) + 1;
      parts.push_back(VideoPart{number, entries[i].title, entries[i].duration, link_, number});
    }
    return parts;
  }

  // One run with its standard output decoded; nothing when it was stopped or could
  // not run (which ends the job when `fatal`). The first run gets the probe's whole
  // limit, any later one what is left of it.
  std::optional<std::pair<platform::CapturedRun, std::string>> run_probe(
      const CommandLine& command, const std::function<bool(std::string_view)>& enough, bool fatal) {
    auto limit = tools_.probe_limit;
    if (probe_runs_++ > 0) {
      auto left = probe_deadline_ - std::chrono::steady_clock::now();
      limit = std::max(std::chrono::duration_cast<std::chrono::milliseconds>(left), std::chrono::milliseconds(1));
    }
    auto outcome = platform::run_captured(command, limit, tools_.no_window, &control_.stop_request(), enough);
    if (std::holds_alternative<platform::Stopped>(outcome)) return std::nullopt;
    if (auto* error = std::get_if<platform::ProcessError>(&outcome)) {
      if (fatal) end_with(exception_failure(error->message), true);
      return std::nullopt;
    }
    auto& run = std::get<platform::CapturedRun>(outcome);
    std::string out = decode_captured(run.out);
    return std::pair{std::move(run), std::move(out)};
  }

  void report(Percent pct, std::string phase, std::string detail, JobStage stage) {
    events_.progress(id_, ProgressReport{pct, std::move(phase), std::move(detail), "", "", stage});
  }

  void report_found(const ProbeEntry& entry) {
    events_.progress(id_, ProgressReport{.pct = 5,
                                         .phase = "📺 已找到: " + entry.title,
                                         .detail = "时长 " + entry.duration + "s · 清晰度 " + entry.resolution,
                                         .stage = JobStage::found,
                                         .facts = video_facts(entry)});
  }

  // One video (or one part) from the found report to its item. Only the job's `last`
  // part ends the job; an earlier part's failure or item leaves it cancellable.
  void download_part(const std::string& link, const ProbeEntry& entry, bool last) {
    report_found(entry);
    if (!audio_) events_.notice(id_, Notice{"resolution", entry.resolution});
    phase_ = audio_ ? "🎵 下载音频" : "⬇ 下载视频";
    const std::string title = ytdlp_sanitized(entry.title);
    const NameParts parts = split_part_ending(title, part_number(link));
    std::optional<Claim> claim;
    if (tools_.names) claim.emplace(tools_.names->claim(outdir_, parts, video_name_key(link, item_)));
    const std::string decided = claim ? claim->name() : fitted_name(parts);
    // A title that fits and no other download's name keep the template that names by the
    // title; an episode is found by a name that is not its title (see probe_command).
    const std::optional<SiteLink> site = classify_link(link);
    const bool episode = site && site->kind == LinkKind::bangumi_episode;
    const std::string name = decided == title && !episode ? std::string() : decided;
    auto command = audio_ ? audio_command(tools_.ytdlp, outdir_, link, tools_.options, name)
                          : video_command(tools_.ytdlp, tools_.ffmpeg, outdir_, link, tools_.options, name);
    report(5, phase_ + "…", "正在调用 yt-dlp 下载", JobStage::downloading);

    auto status = download(command);
    if (!status) return;
    if (auto* failure = std::get_if<JobFailure>(&*status)) return end_with(*failure, last);
    auto result = pick_up(std::get<int>(*status));
    if (auto* failure = std::get_if<JobFailure>(&result)) return end_with(*failure, last);
    auto& entry_found = std::get<std::optional<Entry>>(result);
    if (!entry_found) return;
    if (claim) claim->wrote(platform::path_to_utf8(entry_found->path.stem()));
    std::vector<std::string> extras;
    if (!audio_ && keeps_extras(tools_.options.extras)) {
      if (!keep_extras(link, entry, entry_found->path, name)) return;
      extras = extra_files_beside(entry_found->path, tools_.options.extras);
    }
    finish(*entry_found, last, std::move(extras));
  }

  // The part of a video in several parts that `link` or the job's item names; 0 for none.
  int part_number(std::string_view link) const {
    const auto query = link.find('?');
    for (auto at = query; at != std::string_view::npos && at + 3 <= link.size(); at = link.find('&', at + 1)) {
      if (link.substr(at + 1, 2) != "p=") continue;
      int number = 0;
      for (std::size_t i = at + 3; i < link.size() && link[i] >= '0' && link[i] <= '9' && number < 100000; ++i)
        number = number * 10 + (link[i] - '0');
      return number;
    }
    return item_;
  }

  static bool keeps_extras(const DownloadExtras& extras) {
    return extras.danmaku || extras.subtitles != ExtraPlacement::off || extras.cover != ExtraPlacement::off;
  }

  // The danmaku, fetched by a run of its own and written as ASS; a danmaku that
  // cannot be had leaves the video as it is. False when the job was cancelled meanwhile.
  bool keep_extras(const std::string& link, const ProbeEntry& entry, const fs::path& video, const std::string& name) {
    if (!tools_.options.extras.danmaku) return true;
    report(99, "💬 获取弹幕…", "正在下载并转换弹幕", JobStage::postprocessing);
    const fs::path xml = danmaku_xml_beside(video);
    control_.note_file(platform::path_to_utf8(xml));
    control_.note_file(platform::path_to_utf8(danmaku_ass_beside(video)));
    // An entry by its place fetches only its own danmaku, not every entry's.
    auto outcome = platform::run_captured(
        for_playlist_item(danmaku_command(tools_.ytdlp, outdir_, link, tools_.options, name), tools_.options, item_),
        kDanmakuLimit, tools_.no_window, &control_.stop_request());
    if (std::holds_alternative<platform::Stopped>(outcome) || control_.cancelled()) return false;
    // A danmaku that could not be had is missing from the item's extra files, which say what was kept.
    (void)convert_danmaku(video, entry.resolution, tools_.options.extras);
    return !control_.cancelled();
  }

  void end_with(const JobFailure& failure, bool last) {
    if (!last || control_.claim_end()) report_failure(events_, id_, failure);
  }

  // Runs the download to the end of its output; the exit status, or why it could not
  // run; nothing when it was cancelled (the child's group is ended by then).
  std::optional<std::variant<int, JobFailure>> download(const CommandLine& command) {
    auto started =
        platform::ChildProcess::start_merged(for_playlist_item(command, tools_.options, item_), tools_.no_window);
    if (auto* error = std::get_if<platform::ProcessError>(&started)) return exception_failure(error->message);
    auto& child = std::get<platform::ChildProcess>(started);

    DownloadOutput output(phase_, events_, id_, [this](const std::string& path) { control_.note_file(path); });
    std::array<char, 16384> buffer;
    for (;;) {
      auto got = child.read(buffer, control_.stop_request());
      if (std::holds_alternative<platform::Stopped>(got)) {
        (void)child.stop();
        // What the tool printed before it ended may still name a file it began.
        while (std::size_t count = child.read_available(buffer)) output.feed(std::string_view(buffer.data(), count));
        output.finish();
        return std::nullopt;
      }
      if (auto* error = std::get_if<platform::ProcessError>(&got)) return exception_failure(error->message);
      std::size_t count = std::get<std::size_t>(got);
      if (count == 0) break;
      output.feed(std::string_view(buffer.data(), count));
    }
    output.finish();
    announced_ = output.announced();

    auto status = child.wait();
    if (auto* error = std::get_if<platform::ProcessError>(&status)) return exception_failure(error->message);
    return std::get<int>(status);
  }

  // The file the run produced. A failed run, or one whose announced file is missing or
  // was never merged, is a failure; only a run that announced nothing falls back on
  // the newest entry of the folder.
  std::variant<std::optional<Entry>, JobFailure> pick_up(int exit_status) {
    JobFailure failed{FailedStep::download, "❌ 下载失败", announced_.failure_text(exit_status)};
    if (exit_status != 0) return failed;
    if (!announced_.announced_anything()) return newest_entry(outdir_);
    auto announced = announced_.final_file();
    if (!announced) return failed;
    std::error_code ec;
    fs::path path = platform::path_from_utf8(*announced);
    if (!fs::exists(path, ec)) return failed;
    return std::optional<Entry>(Entry{path, std::string(platform::last_path_component(*announced))});
  }

  void finish(const Entry& entry, bool last, std::vector<std::string> extras = {}) {
    if (last ? !control_.claim_end() : control_.cancelled()) return;
    report(98, "✅ 验证文件…", "检查下载结果", JobStage::verifying);
    auto size = entry_size(entry.path);
    if (auto* failure = std::get_if<JobFailure>(&size)) return report_failure(events_, id_, *failure);
    HistoryItem item = make_history_item(entry.name, std::get<std::uintmax_t>(size), std::time(nullptr), outdir_);
    item.extras = std::move(extras);
    report(100, "✅ 下载完成", item.file + " · " + item.size, JobStage::done);
    events_.add_item(id_, item);
    // A finished part's files are the user's now, whatever happens to the parts after it.
    if (!last) control_.forget_files();
  }

  std::string link_;
  int request_item_;
  // The item of the job's link the next probe and download are of; 0 for the link alone.
  int item_ = 0;
  const std::string& outdir_;
  bool audio_;
  PartsHandling parts_;
  const JobTools& tools_;
  JobId id_;
  JobEvents& events_;
  JobControl& control_;
  std::chrono::steady_clock::time_point probe_deadline_;
  int probe_runs_ = 0;
  std::string phase_;
  AnnouncedResult announced_;
};

}  // namespace

void run_job(const JobRequest& request, const JobTools& tools, JobId id, JobEvents& events,
             JobControl& control) noexcept {
  GatedEvents gated(events, control);
  try {
    Job(request, tools, id, gated, control).run();
  } catch (const std::exception& error) {
    try {
      if (control.claim_end()) report_failure(gated, id, exception_failure(error.what()));
    } catch (...) {
    }
  } catch (...) {
  }
}

}  // namespace velmo
