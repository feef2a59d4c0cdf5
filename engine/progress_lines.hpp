#pragma once
// Reads yt-dlp's download output one line at a time and says what each line means
// for the user: which stream is fetched, one overall percentage over all streams,
// speed, time left, and the post-processing phases.
//
// One interpreter belongs to one job and is used from that job's thread only.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/reports.hpp"

namespace velmo {

class ProgressLineInterpreter {
 public:
  // `phase` is the job's phase text ("⬇ 下载视频" or "🎵 下载音频").
  explicit ProgressLineInterpreter(std::string phase);

  // `line` is valid UTF-8, trimmed of outer white space. At most one report per
  // line; nothing for a line that means nothing. A destination names a new stream
  // only when its path differs from every stream seen before (a retry repeats it);
  // a repeated one reports nothing and makes its stream the current one again.
  std::optional<ProgressReport> interpret(std::string_view line);

  int stream_index() const { return stream_idx_; }

 private:
  std::optional<ProgressReport> destination_report(std::string_view line);
  ProgressReport percentage_report(double pct, std::string_view line) const;

  std::string phase_;
  std::vector<std::string> streams_;
  int stream_idx_ = 0;
};

// A line's Unicode lower-case form, for containment tests with lower-case ASCII
// needles. An ASCII line is searched in place, without a lowered copy.
class LoweredLine {
 public:
  explicit LoweredLine(std::string_view line);
  bool contains(std::string_view needle) const;

 private:
  std::string_view ascii_;
  std::string lowered_;
  bool is_ascii_;
};

}  // namespace velmo
