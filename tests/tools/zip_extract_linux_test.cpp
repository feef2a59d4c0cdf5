// The extractor against the real yt-dlp zipapp and a real full disk. Linux only
// (python3; a tmpfs mounted as root).
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <variant>

#include "platform/process.hpp"
#include "release_maker.hpp"
#include "support/script_server.hpp"
#include "support/temp_folder.hpp"
#include "tools/zip_extract.hpp"

namespace velmo {
namespace {

namespace fs = std::filesystem;

// Each file's name and SHA-256 as Python's zipfile reads them.
std::map<std::string, std::string> python_listing(const fs::path& archive) {
  // Isolated mode (-I) keeps PYTHON* variables and the user's site-packages out of the run. The
  // archive path goes in as sys.argv[1], so it needs no quoting inside the script.
  auto run = platform::run_captured({testing::test_python(), "-I", "-c",
                                     "import hashlib, sys, zipfile\n"
                                     "with zipfile.ZipFile(sys.argv[1]) as z:\n"
                                     "    for info in z.infolist():\n"
                                     "        if not info.is_dir():\n"
                                     "            print(hashlib.sha256(z.read(info)).hexdigest(), info.filename)\n",
                                     archive.string()},
                                    std::chrono::seconds(60), 0);
  const auto* captured = std::get_if<platform::CapturedRun>(&run);
  std::map<std::string, std::string> listing;
  if (captured == nullptr || captured->exit_status != 0) {
    ADD_FAILURE() << "python3 could not list " << archive;
    return listing;
  }
  std::size_t start = 0;
  // Only text ended by a newline counts as a line; an unfinished last piece is dropped.
  for (std::size_t end; (end = captured->out.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = captured->out.substr(start, end - start);
    // A line is 64 hex digits, one space, then the name, which so starts at index 65.
    listing[line.substr(65)] = line.substr(0, 64);
  }
  return listing;
}

TEST(ZipExtractOnLinux, TheZipappHoldsWhatPythonReads) {
  const fs::path zipapp = VELMO_TEST_YTDLP_ZIPAPP;
  const auto expected = python_listing(zipapp);
  // python_listing returns an empty map when Python fails, and that would equal an extraction that
  // wrote nothing. The lower bound rules this out.
  ASSERT_GT(expected.size(), 100u);
  const testing::TempFolder out;
  const auto failure = extract_zip(zipapp, out.path(), {});
  ASSERT_EQ(failure, std::nullopt) << failure->detail;
  std::map<std::string, std::string> unpacked;
  // Folders are skipped here just as the script skips is_dir() entries, so both maps hold files
  // only, under '/'-separated names.
  for (const auto& item : fs::recursive_directory_iterator(out.path()))
    if (item.is_regular_file())
      unpacked[fs::relative(item.path(), out.path()).generic_string()] =
          testing::sha256_hex(testing::read_whole_file(item.path()));
  EXPECT_EQ(unpacked, expected);
}

TEST(ZipExtractOnLinux, AFullDiskIsSaidToBeFull) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root; CI runs as root";
  const testing::TempFolder mount_point;
  // Declared after mount_point, so it is destroyed before the folder it is mounted on.
  const testing::SmallTmpfs small_disk(mount_point.path(), "1m");
  // Without the mount the zipapp would land on the ordinary disk, and the failure expected below
  // would not come.
  ASSERT_TRUE(small_disk.mounted());
  const auto failure = extract_zip(VELMO_TEST_YTDLP_ZIPAPP, mount_point.path(), {});
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->kind, ZipFailure::Kind::disk_full) << failure->detail;
}

}  // namespace
}  // namespace velmo
