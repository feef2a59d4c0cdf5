/*
 * Deletes what a cancelled job left in its folder, choosing files by name and by identity.
 * remove_leftovers keeps the announced paths that lie in the folder, gathers the entries whose
 * names derive from them, and deletes a candidate only after checking it against the other jobs'
 * paths, its file type and the snapshot. The snapshot must be taken before the job writes, or the
 * job's own files would count as older ones and stay.
 */
#include "engine/leftovers.hpp"

#include <algorithm>
#include <system_error>

#include "platform/path_text.hpp"

namespace velmo {

namespace fs = std::filesystem;

FolderSnapshot FolderSnapshot::take(const fs::path& folder) {
  FolderSnapshot snapshot;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  // An error while opening or advancing ends the loop, and the entries read until then are kept.
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (auto identity = platform::file_identity(it->path())) snapshot.entries_[it->path().filename()] = *identity;
  }
  return snapshot;
}

bool FolderSnapshot::holds(const fs::path& path) const {
  auto found = entries_.find(path.filename());
  // Only the file name is looked up, so `path` must lie in the snapshot's folder. A file replaced
  // under the same name has another identity and is not held.
  return found != entries_.end() && platform::file_identity(path) == found->second;
}

namespace {

bool same_folder(const fs::path& a, const fs::path& b) {
  // Equal text needs no disk access and also matches a folder that no longer exists. Otherwise the
  // file system decides, and an error counts as different.
  if (a == b) return true;
  std::error_code ec;
  return fs::equivalent(a, b, ec) && !ec;
}

}  // namespace

bool derives_from(const fs::path& candidate, const fs::path& announced) {
  if (!same_folder(candidate.parent_path(), announced.parent_path())) return false;
  const std::string name = platform::path_to_utf8(candidate.filename());
  const std::string base = platform::path_to_utf8(announced.filename());
  // With an empty base, a file named just ".part" would match.
  if (base.empty()) return false;
  // yt-dlp's temporary name for a post-processor's output: "<stem>.temp<ext>".
  const std::string temp =
      platform::path_to_utf8(announced.stem()) + ".temp" + platform::path_to_utf8(announced.extension());
  // For "a.mp4" this takes "a.mp4.part", "a.mp4.part-Frag3" and "a.temp.mp4", but not "a.mp4.bak".
  return name == base || name == base + ".part" || name == base + ".ytdl" || name.starts_with(base + ".part-Frag") ||
         name == temp;
}

namespace {

bool derives_from_any(const fs::path& candidate, const std::vector<std::string>& announced) {
  return std::any_of(announced.begin(), announced.end(),
                     [&](const std::string& path) { return derives_from(candidate, platform::path_from_utf8(path)); });
}

}  // namespace

std::vector<fs::path> remove_leftovers(const fs::path& folder, const std::vector<std::string>& announced,
                                       const FolderSnapshot& before, const std::vector<std::string>& others) {
  std::vector<std::string> own;
  for (const auto& path : announced) {
    const fs::path file = platform::path_from_utf8(path);
    if (file.has_filename() && same_folder(file.parent_path(), folder)) own.push_back(path);
  }
  std::vector<fs::path> removed;
  if (own.empty()) return removed;
  // Listed through the announced names' own folder text, so that derives_from compares like with like.
  std::vector<fs::path> folders;
  for (const auto& path : own) {
    fs::path parent = platform::path_from_utf8(path).parent_path();
    if (std::find(folders.begin(), folders.end(), parent) == folders.end()) folders.push_back(parent);
  }
  // Collected first and removed afterwards, so that no folder changes while it is being listed.
  std::vector<fs::path> candidates;
  for (const auto& parent : folders) {
    std::error_code ec;
    fs::directory_iterator it(parent, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
      if (derives_from_any(it->path(), own)) candidates.push_back(it->path());
    }
  }
  for (const auto& candidate : candidates) {
    if (derives_from_any(candidate, others)) continue;
    std::error_code ec;
    // symlink_status does not follow links, so a symbolic link is not a regular file here and
    // stays.
    if (!fs::is_regular_file(fs::symlink_status(candidate, ec)) || before.holds(candidate)) continue;
    if (fs::remove(candidate, ec)) removed.push_back(candidate);
  }
  return removed;
}

}  // namespace velmo
