#include "shell/output_folder.hpp"

#include <filesystem>
#include <stdexcept>

#include "platform/path_text.hpp"
#include "text/unicode_text.hpp"

namespace velmo {

std::string prepare_output_folder(const std::string& text, const std::string& default_folder) {
  // A NUL would cut the path short in every system call and child argument.
  if (text.find('\0') != std::string::npos) throw std::invalid_argument("文件夹路径含有空字符");
  std::string folder(text::trim(text));
  if (folder.empty()) folder = default_folder;
  std::filesystem::create_directories(platform::path_from_utf8(folder));
  return folder;
}

}  // namespace velmo
