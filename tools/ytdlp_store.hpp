#pragma once
// The folder where the program keeps its own copies of yt-dlp (see ytdlp_updater.hpp
// for the layout). Everything read back from it is untrusted: the pointer and each
// copy's record are parsed without exceptions, versions are checked before they name
// a folder. A re-installed version replaces its folder as copy_replacement.hpp
// describes, the old folder waiting in <root>/replaced/ until the pointer is switched.
// Blocking file operations; one writer at a time per root.

#include <filesystem>
#include <optional>
#include <string>

#include "engine/tool_command.hpp"
#include "tools/copy_replacement.hpp"

namespace velmo {

enum class CopyKind { zipapp, self_contained };

// What a whole copy is. Written into the copy's folder as its last file (the mark of
// a whole copy), and the current one's into the pointer.
struct CopyRecord {
  std::string version;
  CopyKind kind = CopyKind::zipapp;
  std::string program;  // the file in the folder that runs: "__main__.py", "yt-dlp_linux"
  std::string python;   // the interpreter of a zipapp; empty otherwise

  bool operator==(const CopyRecord&) const = default;
};

struct StorePointer {
  CopyRecord current;  // its `program` comes from the copy's own record
  std::string previous;
};

class YtdlpStore {
 public:
  // `step_reached`: tests only (see copy_replacement.hpp).
  explicit YtdlpStore(std::filesystem::path root, StoreStepHook step_reached = {});

  const std::filesystem::path& root() const { return root_; }

  // The pointer when it reads well; says nothing about the copies it names.
  std::optional<StorePointer> pointer() const;
  // versions/<version>'s record when the folder is whole and what runs it is there.
  std::optional<CopyRecord> whole_copy(const std::string& version) const;
  // The pointer's current copy when it is whole and agrees with the pointer.
  std::optional<StorePointer> usable_pointer() const;
  ToolCommand command_for(const CopyRecord& copy) const;

  // Finishes or undoes a replacement of a copy that was cut off, then empties
  // incoming/, removes copies that are neither current nor previous and the pointer's
  // unfinished replacements.
  void clean_leftovers() const;

  // A new empty folder under incoming/ for one install; nothing when none can be made.
  std::optional<std::filesystem::path> new_work_folder(std::string& error) const;
  // Marks an unpacked copy whole: flushes the file system, then writes the record.
  bool seal(const std::filesystem::path& folder, const CopyRecord& copy, std::string& error) const;
  // Renames a sealed folder to versions/<version>; a folder of that name is moved
  // aside, to be removed by the next switch_to.
  bool move_into_versions(const std::filesystem::path& folder, const std::string& version, std::string& error) const;
  // Points at `current` with `previous` kept (may be empty), then removes the copies
  // moved aside.
  bool switch_to(const CopyRecord& current, const std::string& previous) const;

 private:
  std::filesystem::path version_folder(const std::string& version) const;
  CopyFolders copy_folders() const;

  std::filesystem::path root_;
  StoreStepHook step_reached_;
};

}  // namespace velmo
