#pragma once
// What a download job tells the page: progress reports and the finished item.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace velmo {

// A percentage keeps its kind: whole numbers and doubles are written differently
// in the page call (50 versus 50.0).
using Percent = std::variant<int, double>;

struct ProgressReport {
  Percent pct = 0;
  std::string phase;
  std::string detail;
  std::string speed;
  std::string eta;

  bool operator==(const ProgressReport&) const = default;
};

// One finished download, fields in the order the page and the history file use.
struct HistoryItem {
  std::string file;
  std::string size;
  std::string time;
  std::string folder;
  std::string path;

  bool operator==(const HistoryItem&) const = default;
};

// A video in several parts, offered to the page so that the user picks the parts;
// the page starts one download per chosen part, with that part's link.
struct VideoPart {
  int number = 0;  // 1 for the first part
  std::string title;
  std::string duration;
  std::string link;

  bool operator==(const VideoPart&) const = default;
};

struct PartsOffer {
  bool audio = false;
  std::string folder;  // the job's output folder
  std::vector<VideoPart> parts;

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

// Where a job sends what it has to say. Called from the job's own thread; an
// implementation must accept calls from several jobs' threads at once and keep
// each job's calls in order.
class Reporter {
 public:
  virtual ~Reporter() = default;
  virtual void progress(const ProgressReport& report) = 0;
  virtual void add_item(const HistoryItem& item) = 0;
  // The job's last call when it was asked to offer the parts of a video in several parts.
  virtual void choose_parts(const PartsOffer& offer) = 0;
  // Reporters that show no notices may leave this out.
  virtual void notice(const Notice&) {}
};

// A job's number, counted from 1 in each run.
using JobId = std::uint64_t;

// Where jobs that carry their number report; the same threading contract as Reporter.
class JobSink {
 public:
  virtual ~JobSink() = default;
  virtual void progress(const ProgressReport& report, JobId job) = 0;
  virtual void add_item(const HistoryItem& item, JobId job) = 0;
  virtual void choose_parts(const PartsOffer& offer, JobId job) = 0;
  virtual void notice(const Notice&, JobId) {}
};

}  // namespace velmo
