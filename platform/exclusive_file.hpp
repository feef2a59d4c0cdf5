#pragma once
// Writing a file into a folder that others may write to as well (the download
// folder): nothing the program opens there can be a link somebody planted. The
// content goes to a new file of a name nobody can guess, created only where no
// entry of that name exists, a link included, and that file is then renamed to its
// own name. A link already at that name is replaced, never followed, so whatever
// it points to stays as it was.
// Safe on any thread; blocking.

#include <filesystem>
#include <string_view>

namespace velmo::platform {

enum class NewFileFailure {
  none,
  not_created,  // no new file could be made in the folder
  not_written,  // the content did not fit, or the disk failed
  not_renamed,  // the file could not take its name (a folder there, say)
};

// Writes `content` as `target`: through ".velmo-<16 random hex digits>.tmp" in
// `target`'s folder, which must exist. The name is short, as `target`'s own may
// already be as long as the file system allows. On failure the new file is gone and
// `target` is as it was. Never throws.
NewFileFailure place_new_file(const std::filesystem::path& target, std::string_view content) noexcept;

}  // namespace velmo::platform
