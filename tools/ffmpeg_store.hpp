#pragma once
// The folder where the program keeps its own ffmpeg (see ffmpeg_installer.hpp for the
// layout). Everything read back from it is untrusted: the pointer and each copy's
// record are parsed without exceptions, and a name is checked before it names a file.
// A copy installed again replaces its folder as copy_replacement.hpp describes, the
// old folder waiting in <root>/replaced/ until the pointer is switched.
// Blocking file operations; one writer at a time per root.

#include <filesystem>
#include <optional>
#include <string>

#include "tools/copy_replacement.hpp"

namespace velmo {

// What a whole copy is. Written into the copy's folder as its last file (the mark of a
// whole copy).
struct FfmpegCopy {
  std::string name;     // the copy's folder: the first 16 hex digits of the archive's SHA-256
  std::string sha256;   // the archive's SHA-256, 64 lower-case hex digits
  std::string program;  // inside the folder, '/'-separated
  std::string version;  // as `-version` said it

  bool operator==(const FfmpegCopy&) const = default;
};

// The folder name of a copy of the archive whose SHA-256 is `sha256_hex`.
std::string ffmpeg_copy_name(const std::string& sha256_hex);

// Whether `program` names a file below a folder and nothing outside it: relative,
// '/'-separated, no empty, "." or ".." part, no '\\' or ':'.
bool is_inner_path(const std::string& program);

class FfmpegStore {
 public:
  // `step_reached`: tests only (see copy_replacement.hpp).
  explicit FfmpegStore(std::filesystem::path root, StoreStepHook step_reached = {});

  const std::filesystem::path& root() const { return root_; }

  // The pointer's copy when the pointer reads well, the copy is whole and agrees with it.
  std::optional<FfmpegCopy> current() const;
  std::filesystem::path program_path(const FfmpegCopy& copy) const;

  // Finishes or undoes a replacement of a copy that was cut off, then empties
  // incoming/, removes copies the pointer does not name and the pointer's unfinished
  // replacements.
  void clean_leftovers() const;

  // A new empty folder under incoming/ for one install; nothing when none can be made.
  std::optional<std::filesystem::path> new_work_folder(std::string& error) const;
  // Marks an unpacked copy whole: flushes the file system, then writes the record.
  bool seal(const std::filesystem::path& folder, const FfmpegCopy& copy, std::string& error) const;
  // Renames a sealed folder to copies/<name>; a folder of that name is moved aside, to
  // be removed by the next switch_to.
  bool move_into_copies(const std::filesystem::path& folder, const std::string& name, std::string& error) const;
  // Points at `copy` in one durable step, then removes the copies moved aside.
  bool switch_to(const FfmpegCopy& copy) const;
  // Removes copies/<name>; a failure leaves it for clean_leftovers.
  void remove_copy(const std::string& name) const;

 private:
  std::optional<std::string> pointed_name() const;
  // copies/<name>'s record when the folder is whole and its program is there.
  std::optional<FfmpegCopy> whole_copy(const std::string& name) const;
  std::filesystem::path copy_folder(const std::string& name) const;
  CopyFolders copy_folders() const;

  std::filesystem::path root_;
  StoreStepHook step_reached_;
};

}  // namespace velmo
