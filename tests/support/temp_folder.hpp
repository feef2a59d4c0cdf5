#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it
// when the object goes. Removal first gives the owner back full rights on the folder,
// so a test that made it read-only still cleans up.

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <utility>

namespace velmo::testing {

class TempFolder {
 public:
  // create_directory answers false for a folder that is there already, so the new
  // folder is nobody else's.
  TempFolder() {
    std::random_device entropy;
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 16; ++attempt) {
      const std::uint64_t value = (std::uint64_t{entropy()} << 32) | entropy();
      std::filesystem::path candidate = base / ("velmo-test-" + std::to_string(value));
      if (std::filesystem::create_directory(candidate)) {
        path_ = std::move(candidate);
        return;
      }
    }
    throw std::system_error(std::make_error_code(std::errc::file_exists), "no fresh temporary folder");
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
  }

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace velmo::testing
