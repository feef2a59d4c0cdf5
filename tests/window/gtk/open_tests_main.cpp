// The open-action tests share one desktop configuration per process: GLib reads the
// XDG locations once, so it is in place before any test runs and stays to the end.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>

#include "desktop_config.hpp"
#include "open_test_support.hpp"
#include "support/temp_folder.hpp"

namespace velmo::testing {
namespace {

std::unique_ptr<TempFolder> config_folder;
std::filesystem::path config_root;

class DesktopConfigEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    try {
      config_folder = std::make_unique<TempFolder>();
      config_root = config_folder->path();
      write_desktop_config(config_root, true);
    } catch (const std::exception& error) {
      // A failure here would only skip every test, which a test run counts as no failure.
      std::cerr << "the desktop configuration cannot be made: " << error.what() << std::endl;
      std::exit(1);
    }
    use_desktop_config(config_root);
  }
  void TearDown() override { config_folder.reset(); }
};

}  // namespace

const std::filesystem::path& desktop_config_root() { return config_root; }

std::filesystem::path fresh_work_folder() {
  static std::atomic<int> next{0};
  auto folder = config_root / "work" / std::to_string(next++);
  std::filesystem::create_directories(folder);
  return folder;
}

void make_file(const std::filesystem::path& file) {
  std::ofstream out(file, std::ios::binary);
  out << "velmo test content\n";
  if (!out.flush()) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace velmo::testing

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new velmo::testing::DesktopConfigEnvironment);
  return RUN_ALL_TESTS();
}
