// The tool stores' folders in the data folder (yt-dlp/, ffmpeg/) when they are
// links: no install, run, clean-up or record goes through them.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "support/temp_folder.hpp"
#include "tools/ffmpeg_store.hpp"
#include "tools/update_schedule.hpp"
#include "tools/ytdlp_store.hpp"

namespace velmo {
namespace {

namespace fs = std::filesystem;

// Every path below `folder` with its content, so that any change shows.
std::string contents_of(const fs::path& folder) {
  std::string listing;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // Paths are taken relative to `folder` and two listings are compared as whole strings, so a
    // file that was added, removed, renamed or rewritten makes them differ.
    listing += fs::relative(entry.path(), folder).string();
    if (entry.is_regular_file()) {
      std::ifstream in(entry.path(), std::ios::binary);
      listing += "=" + std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    listing += "\n";
  }
  return listing;
}

void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// A whole current copy, and an unfinished install left in incoming/.
void fill_ytdlp_store(const fs::path& root) {
  // The copy takes the store's own steps in their order: work folder, seal, move, switch. A failed
  // ASSERT ends only this helper and not the test that called it, so the caller has to check the
  // result itself.
  const YtdlpStore store(root);
  std::string error;
  const auto folder = store.new_work_folder(error);
  ASSERT_TRUE(folder) << error;
  write(*folder / "yt-dlp_linux", "program");
  const CopyRecord copy{"2026.08.19", CopyKind::self_contained, "yt-dlp_linux", ""};
  ASSERT_TRUE(store.seal(*folder, copy, error)) << error;
  ASSERT_TRUE(store.move_into_versions(*folder, copy.version, error)) << error;
  ASSERT_TRUE(store.switch_to(copy, ""));
  // This work folder is not moved on, which gives clean_leftovers something to delete if it went
  // through the link.
  ASSERT_TRUE(store.new_work_folder(error)) << error;
}

void fill_ffmpeg_store(const fs::path& root) {
  const FfmpegStore store(root);
  std::string error;
  const auto folder = store.new_work_folder(error);
  ASSERT_TRUE(folder) << error;
  write(*folder / "bin" / "ffmpeg", "program");
  // 64 hex digits, the length of a SHA-256 written as text. The copy's name is derived from it, so
  // name and sum agree.
  const std::string sha256(64, 'a');
  const FfmpegCopy copy{ffmpeg_copy_name(sha256), sha256, "bin/ffmpeg", "7.1"};
  ASSERT_TRUE(store.seal(*folder, copy, error)) << error;
  ASSERT_TRUE(store.move_into_copies(*folder, copy.name, error)) << error;
  ASSERT_TRUE(store.switch_to(copy));
  ASSERT_TRUE(store.new_work_folder(error)) << error;
}

// Lets one test body run against both stores. Each function builds its store afresh from the root
// it is given, so no state carries over from the real folder to the link.
struct StoreCase {
  const char* name;
  std::function<void(const fs::path&)> fill;
  std::function<bool(const fs::path&)> usable;
  std::function<std::optional<fs::path>(const fs::path&, std::string&)> new_work_folder;
  std::function<void(const fs::path&)> clean_leftovers;
};

const StoreCase kStores[] = {
    {"yt-dlp", fill_ytdlp_store, [](const fs::path& root) { return YtdlpStore(root).usable_pointer().has_value(); },
     [](const fs::path& root, std::string& error) { return YtdlpStore(root).new_work_folder(error); },
     [](const fs::path& root) { YtdlpStore(root).clean_leftovers(); }},
    {"ffmpeg", fill_ffmpeg_store, [](const fs::path& root) { return FfmpegStore(root).current().has_value(); },
     [](const fs::path& root, std::string& error) { return FfmpegStore(root).new_work_folder(error); },
     [](const fs::path& root) { FfmpegStore(root).clean_leftovers(); }},
};

TEST(StoreFolderLinux, ALinkedStoreFolderIsNeitherRunNorWrittenNorCleaned) {
  for (const StoreCase& kind : kStores) {
    testing::TempFolder data;
    testing::TempFolder elsewhere;
    kind.fill(elsewhere.path());
    // Proves that the copy is usable when reached directly, so the refusal below can only come
    // from the link.
    ASSERT_TRUE(kind.usable(elsewhere.path())) << kind.name;
    const std::string before = contents_of(elsewhere.path());
    const fs::path root = data / kind.name;
    fs::create_directory_symlink(elsewhere.path(), root);

    EXPECT_FALSE(kind.usable(root)) << kind.name;
    std::string error;
    EXPECT_FALSE(kind.new_work_folder(root, error)) << kind.name;
    EXPECT_NE(error.find("is a link"), std::string::npos) << kind.name << ": " << error;
    kind.clean_leftovers(root);
    // The record of an update check is written by a free function and not by a store object, so it
    // is tried separately.
    EXPECT_FALSE(record_update_check(root / "last-check.json", std::chrono::system_clock::now())) << kind.name;

    EXPECT_EQ(contents_of(elsewhere.path()), before) << kind.name;
    // The link must stay a link: a store that put a real folder in its place would leave the
    // listing above unchanged.
    EXPECT_TRUE(fs::is_symlink(root)) << kind.name;
  }
}

TEST(StoreFolderLinux, ALinkToANameThatIsNotThereMakesNoFolderThere) {
  for (const StoreCase& kind : kStores) {
    testing::TempFolder data;
    testing::TempFolder elsewhere;
    // The link's target does not exist, so a plain existence test on the root answers false, as if
    // no folder had been made yet. The error text is not checked here, only that nothing appears
    // at the far end.
    fs::create_directory_symlink(elsewhere / "made", data / kind.name);
    std::string error;
    EXPECT_FALSE(kind.new_work_folder(data / kind.name, error)) << kind.name;
    EXPECT_FALSE(fs::exists(elsewhere / "made")) << kind.name;
  }
}

}  // namespace
}  // namespace velmo
