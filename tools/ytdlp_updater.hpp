#pragma once
// Velmo's own copy of yt-dlp: the newest stable release, kept in the data folder
// in one folder per version with a pointer to the current one (switched atomically)
// and the previous version kept for going back.
//
//   <root>/versions/<version>/   a complete, verified, compiled copy
//   <root>/current.json          {"version", "previous", "kind", "python"}: the pointer
//   <root>/incoming/             downloads and unpacking in progress (cleared at start)
//
// An install is: learn the newest tag, download SHA2-256SUMS, its .sig and the asset,
// check the signature against the pinned key and the asset's hash against its line,
// unpack into incoming/, compile, ask the new copy for --version, move it into
// versions/, switch the pointer. Killed at any step, the pointer still names a whole
// copy (or none), and no half folder is ever used.
//
// Threads: every operation but current() blocks (network, child processes); call them
// on a worker thread. One operation at a time per root: the caller serialises them.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/tool_command.hpp"
#include "platform/http_client.hpp"
#include "platform/process.hpp"
#include "tools/openpgp.hpp"
#include "tools/update_outcome.hpp"
#include "tools/ytdlp_store.hpp"

namespace velmo {

struct ManagedYtdlp {
  std::string version;   // as the release names itself: "2026.08.19"
  std::string previous;  // the kept version, or empty
  ToolCommand command;   // how to run it
};

struct UpdaterConfig {
  std::filesystem::path root;  // <data folder>/yt-dlp
  std::string proxy;           // "" or a usable proxy (platform::is_usable_proxy)
  // The release host; a mirror replaces it (same paths below it). The signature is
  // checked whatever the host.
  std::string release_base = "https://github.com/yt-dlp/yt-dlp";
  std::string api_base = "https://api.github.com/repos/yt-dlp/yt-dlp";
  // The python3 (3.10 or newer) to run the zipapp copy with; empty: the self-contained
  // build.
  std::string python;
  unsigned no_window = 0;
  std::chrono::milliseconds version_limit = std::chrono::seconds(20);
  const openpgp::PublicKey* key = nullptr;  // nullptr: the pinned yt-dlp key
  platform::HttpTestTrust trust;            // tests only
  // Tests only: called as an install reaches each step ("work_folder", "downloaded",
  // "verified", "unpacked", "compiled", "version_checked", "sealed", "moved",
  // "switched"), so that a test can end the process exactly there.
  std::function<void(std::string_view step)> step_reached;
};

class YtdlpUpdater {
 public:
  explicit YtdlpUpdater(UpdaterConfig config);

  // The copy in use: the pointer's version when its folder is whole and its interpreter
  // still there; nothing otherwise. Cheap (reads the pointer); any thread.
  std::optional<ManagedYtdlp> current() const;
  // Removes what a killed install left: incoming/, copies that are neither current nor
  // previous. Call once at start, before any other operation.
  void clean_leftovers() const;

  // Installs the newest release unless the copy in use is as new. Never goes back to
  // an older version than the one in use (`in_use`: the version the program runs now,
  // managed or found).
  UpdateOutcome update(const std::string& in_use, const std::function<void(const UpdateProgress&)>& progress,
                       const platform::StopRequest* stop = nullptr);
  // Installs from files the user picked: the asset, SHA2-256SUMS and SHA2-256SUMS.sig,
  // checked exactly as a download is. The version is what the new copy says; it may
  // not be older than `in_use`.
  UpdateOutcome install_from_files(const std::filesystem::path& asset, const std::filesystem::path& sums,
                                   const std::filesystem::path& signature, const std::string& in_use);
  // Switches back to the kept previous version; the one left becomes the previous.
  UpdateOutcome roll_back();

 private:
  UpdaterConfig config_;
  YtdlpStore store_;
};

}  // namespace velmo
