#pragma once
// What a download job tells the page: progress reports and the finished item.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velmo {

// A percentage keeps its kind: whole numbers and doubles are written differently
// in the page call (50 versus 50.0).
using Percent = std::variant<int, double>;

// Where a job is, so that the page never has to read it from a report's words.
// postprocessing is yt-dlp's own merging, audio extraction or conversion.
// queued: waiting for a free place among the downloads that may run at once.
enum class JobStage { queued, probing, found, downloading, postprocessing, verifying, done, failed, cancelled };

// The step a failed job failed in: the probe, the download run, or something else
// (a program that could not run, a file that vanished, an unexpected error).
enum class FailedStep { probe, download, error };

// What the probe found about the video (or the part) a job downloads.
struct VideoFacts {
  std::string title;
  std::optional<double> duration = std::nullopt;  // seconds; nothing when the probe gave no number
  std::string resolution = {};                    // "" when the probe gave none

  bool operator==(const VideoFacts&) const = default;
};

// The texts are the page's words; stage, failure and facts say the same as data.
struct ProgressReport {
  Percent pct = 0;
  std::string phase = {};
  std::string detail = {};
  std::string speed = {};
  std::string eta = {};
  JobStage stage = JobStage::probing;
  std::optional<FailedStep> failure = std::nullopt;  // set when the stage is Failed
  std::optional<VideoFacts> facts = std::nullopt;    // on every report from the found one on

  bool operator==(const ProgressReport&) const = default;
};

// One finished download, fields in the order the page and the history file use.
struct HistoryItem {
  std::string file;
  std::string size;
  std::string time;
  std::string folder;
  std::string path;
  // The names of the files kept beside it (danmaku, subtitles, cover), when any.
  std::vector<std::string> extras = {};

  bool operator==(const HistoryItem&) const = default;
};

// A video in several parts, or an entry of a list, offered to the page so that the
// user picks the parts; the page starts one download per chosen part, with that
// part's link, or as item `item` of the list or the video at `link`.
struct VideoPart {
  int number = 0;  // 1 for the first part
  std::string title;
  std::string duration;
  std::string link;
  int item = 0;        // 0: downloaded by `link` alone
  bool chosen = true;  // whether the chooser starts with it ticked

  bool operator==(const VideoPart&) const = default;
};

struct PartsOffer {
  bool audio = false;
  std::string folder;  // the job's output folder
  std::vector<VideoPart> parts;
  // For the entries of a whole list (a collection, a favourites folder ...): what
  // kind of list it is, as the page names it, and its title; both empty for the
  // parts of one video.
  std::string list_kind = {};
  std::string list_title = {};

  bool operator==(const PartsOffer&) const = default;
};

// Something the page may show beside a job's progress: "resolution" (the text is
// what the probe found) or "login" (the text is yt-dlp's line saying that better
// formats need a login). At most one of each kind per job.
struct Notice {
  std::string kind;
  std::string text;

  bool operator==(const Notice&) const = default;
};

// A job's number, counted from 1 in each run.
using JobId = std::uint64_t;

// Where jobs send what they have to say, each call with the job's number. Called
// from the job's own thread; an implementation must accept calls from several
// jobs' threads at once and keep each job's calls in order.
class JobEvents {
 public:
  virtual ~JobEvents() = default;
  virtual void progress(JobId job, const ProgressReport& report) = 0;
  virtual void add_item(JobId job, const HistoryItem& item) = 0;
  // The job's last call when it was asked to offer the parts of a video in several parts.
  virtual void choose_parts(JobId job, const PartsOffer& offer) = 0;
  // Receivers that show no notices may leave this out.
  virtual void notice(JobId /*job*/, const Notice& /*notice*/) {}
};

}  // namespace velmo
