#include "window/webview2/page_location.hpp"

#include <cctype>

namespace velmo::ui::webview2 {
namespace {

bool kept_as_is(unsigned char c) {
  return std::isalnum(c) != 0 || c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
}

std::string escaped(const std::string& path) {
  constexpr const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const auto c = static_cast<unsigned char>(path[i]);
    // Only a colon right after a leading letter stays, as in C:/x; elsewhere it becomes %3A.
    const bool drive_colon = i == 1 && c == ':' && std::isalpha(static_cast<unsigned char>(path[0])) != 0;
    if (kept_as_is(c) || drive_colon) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

}  // namespace

PageLocation page_location(const std::string& page_file) {
  std::string path = page_file;
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  const auto last_separator = path.rfind('/');
  const std::string name = last_separator == std::string::npos ? path : path.substr(last_separator + 1);
  // Swapping separators kept the length, so the index found in path fits page_file too, and the
  // folder keeps the separators it came with.
  std::string folder = last_separator == std::string::npos ? std::string() : page_file.substr(0, last_separator);
  // A drive alone names the drive's current folder; its root is meant.
  if (folder.ends_with(':')) folder += '\\';
  // file:///C:/... for a drive's file, file://server/share/... for a share's.
  std::string file_uri = path.starts_with('/') ? "file:" + escaped(path) : "file:///" + escaped(path);
  return {std::move(folder), std::string("https://") + kPageHost + "/" + escaped(name), std::move(file_uri)};
}

}  // namespace velmo::ui::webview2
