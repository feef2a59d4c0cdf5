#pragma once
// What this system offers for keeping a copy of yt-dlp's own release builds: whether
// the program keeps one at all, which self-contained build fits its processor, how it
// names itself in yt-dlp's update locks, and putting unpacked files on disk. Safe on
// any thread.

#include <filesystem>
#include <string>

namespace velmo::platform {

struct YtdlpBuildSupport {
  bool keeps_own_copy = false;
  // Whether the release's zipapp may run here with a python3 found on PATH. Not on
  // Windows, where "python3" may be the shop's stand-in that opens a window.
  bool runs_zipapp = false;
  // The release's self-contained folder build for this processor and the program in
  // it ("yt-dlp_linux.zip", "yt-dlp_linux"; "yt-dlp_win.zip", "yt-dlp.exe"); empty when
  // there is none.
  std::string self_contained_asset;
  std::string self_contained_program;
  // yt-dlp's own name for that build in its update locks ("linux_dir", "win_dir").
  std::string self_contained_variant;
  // The system as Python's platform.platform() names it ("Linux-6.1.0-x86_64-with-glibc2.36",
  // "Windows-10-10.0.19045-SP0").
  std::string system_description;
};

YtdlpBuildSupport ytdlp_build_support();

// Writes what the file system holding `folder` keeps in memory to disk, so that files
// written before a later durable rename survive a power cut. False when it could not.
bool flush_file_system(const std::filesystem::path& folder) noexcept;

}  // namespace velmo::platform
