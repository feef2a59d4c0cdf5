#pragma once
// Velmo's own ffmpeg where the system offers none (Windows): yt-dlp's FFmpeg build for
// this processor from the rolling release "latest" of github.com/yt-dlp/FFmpeg-Builds,
// kept in the data folder beside Velmo's yt-dlp.
//
//   <root>/copies/<first 16 hex of the zip's SHA-256>/   the unpacked zip and its record
//   <root>/current.json                                 {"copy", "program"}: the pointer
//   <root>/incoming/                                    downloads and unpacking in progress
//
// The builds are not signed: what is checked is the HTTPS connection (the system's
// certificate checks) and the zip's SHA-256 against its line in the release's
// checksums.sha256, and that the program answers `-version` as ffmpeg. Killed at any
// step, the pointer names a whole copy or none.
//
// Threads: install() blocks (network, unpacking, a child); call it on a worker thread.
// One operation at a time per root: the caller serialises them.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ffmpeg_builds.hpp"
#include "platform/http_client.hpp"
#include "platform/process.hpp"
#include "tools/ffmpeg_store.hpp"
#include "tools/update_outcome.hpp"

namespace velmo {

struct FfmpegInstallerConfig {
  std::filesystem::path root;  // <data folder>/ffmpeg
  platform::FfmpegBuild build;
  std::string proxy;  // "" or a usable proxy (platform::is_usable_proxy)
  std::string release_base = "https://github.com/yt-dlp/FFmpeg-Builds";
  unsigned no_window = 0;
  std::chrono::milliseconds version_limit = std::chrono::seconds(20);
  platform::HttpTestTrust trust;  // tests only
  // Tests only: called as an install reaches each step ("work_folder", "downloaded",
  // "unpacked", "version_checked", "sealed", "moved", "switched"), so that a test can
  // end the process exactly there.
  std::function<void(std::string_view step)> step_reached;
};

class FfmpegInstaller {
 public:
  explicit FfmpegInstaller(FfmpegInstallerConfig config);

  // The program's full path while the pointer's copy is whole. Cheap; any thread.
  std::optional<std::string> current() const;
  // Removes what a killed install left. Call once at start, before any other operation.
  void clean_leftovers() const;
  // Installs the release's build unless the copy in use is that very zip.
  UpdateOutcome install(const std::function<void(const UpdateProgress&)>& progress,
                        const platform::StopRequest* stop = nullptr);

 private:
  FfmpegInstallerConfig config_;
  FfmpegStore store_;
};

}  // namespace velmo
