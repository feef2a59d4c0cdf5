#pragma once
// Small file helpers shared by the history tests.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "history/history_store.hpp"
#include "platform/path_text.hpp"
#include "support/temp_folder.hpp"

namespace velmo::history::testing {

using velmo::testing::TempFolder;

inline std::string read_bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_bytes(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

// Names of the folder's entries, sorted.
inline std::vector<std::string> entry_names(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(platform::path_to_utf8(entry.path().filename()));
  std::sort(names.begin(), names.end());
  return names;
}

// A list of `count` finished downloads shaped as the page stores them.
inline Json history_items(int count, const std::string& tag) {
  Json items = Json::array();
  for (int i = 0; i < count; ++i) {
    const std::string name = tag + " 视频 第" + std::to_string(i) + "集.mp4";
    items.push_back({{"file", name},
                     {"size", std::to_string(i % 997) + ".5 MB"},
                     {"time", "12:34:56"},
                     {"folder", "C:\\Users\\张三\\Desktop\\Velmo下载"},
                     {"path", "C:\\Users\\张三\\Desktop\\Velmo下载\\" + name}});
  }
  return items;
}

// `depth` arrays, each holding the next, the innermost empty.
inline Json nested_arrays(std::size_t depth) {
  Json value = Json::array();
  for (std::size_t level = 1; level < depth; ++level) {
    Json outer = Json::array();
    outer.push_back(std::move(value));
    value = std::move(outer);
  }
  return value;
}

}  // namespace velmo::history::testing
