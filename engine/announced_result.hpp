#pragma once
// Follows what yt-dlp says about the files it writes, so the job reports the file
// the tool itself produced rather than whatever is newest in the folder.
// Used from one job's thread only.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmo {

class AnnouncedResult {
 public:
  // `line` is valid UTF-8, trimmed of outer white space. Answers the file the line
  // names as one the tool writes (a new stream, the merge target, the extracted
  // audio), if any.
  std::optional<std::string> observe(std::string_view line);

  // Whether the tool named any file at all.
  bool announced_anything() const;
  // The final file: the merge target, the extracted audio, the file already
  // downloaded, or the one stream fetched. Nothing when streams were fetched but
  // never merged into one file.
  std::optional<std::string> final_file() const;
  // What to show when the run failed: the last "ERROR:" line, else the last
  // "WARNING:" line, else the exit status.
  std::string failure_text(int exit_status) const;

 private:
  std::vector<std::string> streams_;
  std::optional<std::string> merged_;
  std::optional<std::string> extracted_;
  std::optional<std::string> already_downloaded_;
  std::string last_error_;
  std::string last_warning_;
};

}  // namespace velmo
