#include "tools/copy_replacement.hpp"

#include <system_error>
#include <vector>

#include "platform/path_text.hpp"
#include "platform/ytdlp_builds.hpp"

namespace velmo {
namespace {

namespace fs = std::filesystem;

// Listed before any is touched: settling a name takes its entry out of the folder.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator entry(folder, ec), end; !ec && entry != end; entry.increment(ec))
    names.push_back(platform::path_to_utf8(entry->path().filename()));
  return names;
}

void reach(const CopyFolders& folders, std::string_view step) {
  if (folders.step_reached) folders.step_reached(step);
}

// A whole copy in its place wins over the one aside; without one the old copy goes back.
void finish_or_undo(const CopyFolders& folders, const std::string& name) {
  const fs::path place = folders.kept / platform::path_from_utf8(name);
  const fs::path aside = folders.replaced / platform::path_from_utf8(name);
  std::error_code ec;
  if (folders.is_whole(name)) {
    fs::remove_all(aside, ec);
    return;
  }
  fs::remove_all(place, ec);
  if (!ec) fs::rename(aside, place, ec);
}

}  // namespace

bool move_in_keeping_replaced(const CopyFolders& folders, const fs::path& root, const fs::path& folder,
                              const std::string& name, std::string& error) {
  const fs::path place = folders.kept / platform::path_from_utf8(name);
  const fs::path aside = folders.replaced / platform::path_from_utf8(name);
  std::error_code ec;
  // One aside per name: an older one is settled before this one is made.
  if (fs::exists(aside, ec)) finish_or_undo(folders, name);
  const bool replacing = fs::exists(place, ec);
  if (replacing) {
    fs::create_directories(folders.replaced, ec);
    if (!ec) fs::rename(place, aside, ec);
    if (ec) {
      error = ec.message();
      return false;
    }
    reach(folders, "moved_aside");
  }
  fs::rename(folder, place, ec);
  if (ec) {
    error = ec.message();
    std::error_code ignored;
    if (replacing) fs::rename(aside, place, ignored);
    return false;
  }
  reach(folders, "moved_in");
  // The renames must be on disk before a pointer names the new copy.
  if (!platform::flush_file_system(root)) {
    error = "the new copy could not be written to disk";
    return false;
  }
  return true;
}

void remove_replaced(const CopyFolders& folders) {
  std::error_code ec;
  for (const auto& name : names_in(folders.replaced))
    fs::remove_all(folders.replaced / platform::path_from_utf8(name), ec);
  fs::remove(folders.replaced, ec);
}

void finish_or_undo_replacements(const CopyFolders& folders) {
  for (const auto& name : names_in(folders.replaced)) finish_or_undo(folders, name);
  std::error_code ec;
  fs::remove(folders.replaced, ec);
}

}  // namespace velmo
