#pragma once
// What a cancelled job may take away: the files its tool named in the job's folder
// and those the tool derives from them (".part", ".ytdl", ".part-Frag…", the merge's
// ".temp.<ext>"), never a file that was there before the job started, never a file
// of another running job. Used from the job's thread.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/file_identity.hpp"

namespace velmo {

// The entries of a folder at one moment, by name and identity.
class FolderSnapshot {
 public:
  // A missing or unreadable folder gives an empty snapshot.
  static FolderSnapshot take(const std::filesystem::path& folder);
  // Whether `path` is still the same file it was when the snapshot was taken.
  bool holds(const std::filesystem::path& path) const;

 private:
  std::map<std::filesystem::path, platform::FileIdentity> entries_;
};

// Whether `candidate` is `announced` itself or a file the tool derives from it.
bool derives_from(const std::filesystem::path& candidate, const std::filesystem::path& announced);

// Removes the regular files of `folder` that derive from one of `announced`, that
// `before` does not hold, and that derive from none of `others` (files named by
// other running jobs). Announced files outside `folder` are ignored. Returns what
// was removed.
std::vector<std::filesystem::path> remove_leftovers(const std::filesystem::path& folder,
                                                    const std::vector<std::string>& announced,
                                                    const FolderSnapshot& before,
                                                    const std::vector<std::string>& others);

}  // namespace velmo
