#pragma once
// Putting a new copy of a tool in the place of a kept one of the same name without
// ever being left with neither: the old folder is moved aside, the new one moved in,
// the store's pointer switched, and only then is the old one removed. A start that
// finds a copy still aside keeps the new one when it is whole and puts the old one
// back otherwise, so every name a pointer holds still names a copy.
//
//   <kept>/<name>/       one folder per copy
//   <replaced>/<name>/   a kept copy moved aside while its replacement goes in
//
// Blocking file operations, on any thread; one writer at a time per store, as for the
// stores that use it.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace velmo {

// Tests only: told each file-system step of a replacement as it is done ("moved_aside",
// "moved_in", "switched"), so that a test can end the process exactly there.
using StoreStepHook = std::function<void(std::string_view step)>;

struct CopyFolders {
  std::filesystem::path kept;
  std::filesystem::path replaced;
  // Whether <kept>/<name> is a whole copy, as the store itself judges it.
  std::function<bool(const std::string& name)> is_whole;
  StoreStepHook step_reached;
};

// Renames the sealed `folder` to <kept>/<name>, moving a folder of that name aside
// first, and flushes the file system under `root` so that a pointer may name it.
bool move_in_keeping_replaced(const CopyFolders& folders, const std::filesystem::path& root,
                              const std::filesystem::path& folder, const std::string& name, std::string& error);
// Removes the copies moved aside; call once the pointer names what replaced them.
void remove_replaced(const CopyFolders& folders);
// Finishes or undoes the replacements a killed process left half done.
void finish_or_undo_replacements(const CopyFolders& folders);

}  // namespace velmo
