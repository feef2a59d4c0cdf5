// Zip archives from arbitrary bytes: never crashes, never writes outside its folder,
// and what it unpacks stays within the limits it was given. The archive is written
// to a temporary file, as the extractor reads only files.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tools/zip_extract.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kMostBytes = std::uint64_t{1} << 20;
constexpr std::size_t kMostEntries = 64;

const fs::path& work_folder() {
  static const fs::path folder = [] {
    std::string name = (fs::temp_directory_path() / "velmo-fuzz-zip-XXXXXX").string();
    if (::mkdtemp(name.data()) == nullptr) std::abort();
    return fs::path(name);
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path archive = work_folder() / "archive.zip";
  const fs::path out = work_folder() / "out";
  fs::remove_all(out);
  fs::create_directory(out);
  std::ofstream(archive, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

  velmo::ZipLimits limits;
  limits.max_total_bytes = kMostBytes;
  limits.max_entries = kMostEntries;
  const auto failure = velmo::extract_zip(archive, out, limits);
  if (failure && failure->detail.empty()) std::abort();

  std::uint64_t bytes = 0;
  for (const auto& item : fs::recursive_directory_iterator(out)) {
    if (item.is_symlink()) std::abort();
    if (item.is_regular_file()) bytes += item.file_size();
  }
  if (bytes > kMostBytes) std::abort();
  for (const auto& item : fs::directory_iterator(work_folder()))
    if (item.path() != archive && item.path() != out) std::abort();
  return 0;
}
