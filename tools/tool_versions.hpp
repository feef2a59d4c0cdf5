#pragma once
// What the tools' version runs say: yt-dlp's `--version` and ffmpeg's `-version`
// read into the versions the page shows. Pure functions, safe on any thread.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/process.hpp"

namespace velmo {

using VersionRun = std::variant<platform::CapturedRun, platform::ProcessError>;

struct YtdlpVersion {
  std::string path;
  std::string version;
  std::string released;          // YYYY-MM-DD from a date-shaped version, else empty
  std::optional<long> age_days;  // days from `released` to today; nothing without a date
  std::string error;             // why no version could be read, else empty

  bool operator==(const YtdlpVersion&) const = default;
};

struct FfmpegVersion {
  std::string path;
  std::string version;
  std::string error;

  bool operator==(const FfmpegVersion&) const = default;
};

// yt-dlp numbers its releases by date: "2023.03.04", "2024.12.23.232653" (nightly).
// The date as YYYY-MM-DD, or empty when the version does not start with a real date.
std::string release_date(std::string_view version);

// Days since 1970-01-01 of a YYYY-MM-DD date (proleptic Gregorian); nothing when malformed.
std::optional<long> days_since_epoch(std::string_view date);

// Today's date (UTC) in days since 1970-01-01.
long today_days();

YtdlpVersion read_ytdlp_version(std::string path, const VersionRun& run, long today);
FfmpegVersion read_ffmpeg_version(std::string path, const VersionRun& run);

}  // namespace velmo
