/*
 * Feeds archives built in memory to extract_zip and checks what ends up on disk. The fixture
 * writes each archive to archive/asset.zip and unpacks it into the sibling folder out/, so an
 * entry that climbed one level up would show beside it. Failures are judged by their kind and,
 * where nothing may be written, by an empty out/; successes by reading the files back. The fixture
 * does not empty out/ between two calls in one test, so a test that needs it empty sees to that
 * itself.
 */
#include "tools/zip_extract.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

#include "support/temp_folder.hpp"
#include "zip_writer.hpp"

namespace velmo {
namespace {

namespace fs = std::filesystem;
using Kind = ZipFailure::Kind;
using testing::ZipFixtureEntry;

// Unix modes in octal, as a zip can record them: the leading digits give the file type, the last
// three the permissions. Only the type tells kLink from a file.
constexpr std::uint32_t kFile = 0100644;
constexpr std::uint32_t kProgram = 0100755;
constexpr std::uint32_t kFolder = 0040755;
constexpr std::uint32_t kLink = 0120777;
constexpr std::uint16_t kDeflated = 8;

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Everything below `folder`, as '/'-separated UTF-8 names.
std::vector<std::string> names_below(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& item : fs::recursive_directory_iterator(folder)) {
    // generic_u8string gives '/' and UTF-8 on any platform, so the expected lists need no
    // variants.
    const std::u8string name = fs::relative(item.path(), folder).generic_u8string();
    names.emplace_back(name.begin(), name.end());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Bytes that deflate barely shrinks, so that reading takes several chunks too.
std::string noise(std::size_t size) {
  std::string bytes(size, '\0');
  // A fixed start value gives the same bytes in each run, and unsigned arithmetic wraps without
  // harm. The top byte is taken because the low bits of such a generator repeat after a few steps.
  std::uint32_t state = 12345;
  for (char& byte : bytes) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<char>(state >> 24);
  }
  return bytes;
}

// Whether this file system keeps an execute permission given to a file.
bool keeps_execute_bits(const fs::path& folder) {
  // Sets the bit and reads it back instead of asking which platform this is. The probe is removed
  // again, so it does not stay among the unpacked files.
  const fs::path probe = folder / "probe";
  write_file(probe, "");
  fs::permissions(probe, fs::perms::owner_exec, fs::perm_options::add);
  const bool kept = (fs::status(probe).permissions() & fs::perms::owner_exec) != fs::perms::none;
  fs::remove(probe);
  return kept;
}

class ZipExtract : public ::testing::Test {
 protected:
  ZipExtract() {
    fs::create_directory(archive_folder());
    fs::create_directory(out());
  }
  fs::path archive_folder() const { return temp_.path() / "archive"; }
  fs::path out() const { return temp_.path() / "out"; }

  std::optional<ZipFailure> extract(const std::string& archive, const ZipLimits& limits = {}) {
    const fs::path path = archive_folder() / "asset.zip";
    write_file(path, archive);
    return extract_zip(path, out(), limits);
  }

 private:
  testing::TempFolder temp_;
};

// refused_before_writing is true where the headers alone show the fault. A wrong CRC or a cut
// deflate stream shows only once the data is read, and by then a part may be on disk.
struct Hostile {
  const char* what;
  std::vector<ZipFixtureEntry> entries;
  Kind kind;
  bool refused_before_writing;
};

TEST_F(ZipExtract, RefusesHostileArchivesWithoutWritingOutsideItsFolder) {
  const std::string data = "some data\n";
  const ZipFixtureEntry good{"good.txt", data};
  // Entry "b" whole, local header and data, as the stored data of "a"; the central
  // record of "b" points into the data of "a", so both unpack the same bytes.
  const std::string quoted_b = testing::zip_archive({{"b", data}}).substr(0, 30 + 1 + data.size());
  // 30 bytes of local header, 1 of name and 10 of data make 41. In the first case that uses it,
  // "a" starts at 0 and its data at 31; the header of "b" is at 72, and moving its offset back by
  // 41 gives 31. In the second, "b" starts at 0 and "a" at 41 with its data from 72, so the offset
  // moves on by 41 + 31 = 72.
  const auto quoted = static_cast<std::int64_t>(quoted_b.size());
  const std::vector<Hostile> cases{
      {"parent", {good, {"../x", data}}, Kind::unsafe_entry, true},
      {"parent inside", {{"a/../../x", data}}, Kind::unsafe_entry, true},
      {"absolute", {{"/velmo-zip-absolute", data}}, Kind::unsafe_entry, true},
      {"drive", {{"C:x", data}}, Kind::unsafe_entry, true},
      {"backslash", {{"a\\..\\..\\x", data}}, Kind::unsafe_entry, true},
      {"empty component", {{"a//b", data}}, Kind::unsafe_entry, true},
      {"dot component", {{"./x", data}}, Kind::unsafe_entry, true},
      {"NUL", {{std::string("x\0y", 3), data}}, Kind::unsafe_entry, true},
      {"not UTF-8", {{"\xff.txt", data}}, Kind::unsafe_entry, true},
      {"overlong UTF-8 slash", {{"a\xc0\xaf..\xc0\xafx", data}}, Kind::unsafe_entry, true},
      {"surrogate", {{"\xed\xa0\x80.txt", data}}, Kind::unsafe_entry, true},
      {"Windows device", {{"bin/nul.txt", data}}, Kind::unsafe_entry, true},
      {"trailing dot", {{"x.", data}}, Kind::unsafe_entry, true},
      {"symbolic link", {good, {"link", "../../outside", 0, kLink}}, Kind::unsafe_entry, true},
      {"duplicate", {good, {"good.txt", "other"}}, Kind::unsafe_entry, true},
      {"file and folder", {{"a", data}, {"a/", "", 0, kFolder}}, Kind::unsafe_entry, true},
      {"unknown method", {{"x.bz2", data, 12}}, Kind::unsupported, true},
      {"local size differs", {good, {"x", data, kDeflated, kFile, 0, 0, 1}}, Kind::damaged, true},
      {"stored sizes differ", {{"x", data, 0, kFile, 0, 0, 0, 2}}, Kind::damaged, true},
      {"wrong CRC stored", {{"x", data, 0, kFile, 1}}, Kind::damaged, false},
      {"wrong CRC deflated", {{"x", noise(100000), kDeflated, kFile, 0x80000000}}, Kind::damaged, false},
      {"deflate stream cut", {{"x", noise(100000), kDeflated, kFile, 0, 0, 0, 1000}}, Kind::damaged, false},
      {"size says less", {{"x", noise(100000), kDeflated, kFile, 0, -1}}, Kind::damaged, false},
      {"size says more", {{"x", data, kDeflated, kFile, 0, 1}}, Kind::damaged, false},
      {"header inside another's data",
       {{"a", quoted_b}, {"b", data, 0, kFile, 0, 0, 0, 0, -quoted}},
       Kind::damaged,
       true},
      {"header inside an earlier entry's data",
       {{"b", data, 0, kFile, 0, 0, 0, 0, quoted + 31}, {"a", quoted_b}, good},
       Kind::damaged,
       true},
  };
  for (const auto& hostile : cases) {
    SCOPED_TRACE(hostile.what);
    // Files left by the case before would make a later "x" or "good.txt" be refused for the wrong
    // reason.
    fs::remove_all(out());
    fs::create_directory(out());
    const auto failure = extract(testing::zip_archive(hostile.entries));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind, hostile.kind) << failure->detail;
    EXPECT_FALSE(failure->detail.empty());
    auto everything = names_below(out().parent_path());
    // What lies inside out/ is judged further down; the rest of the temporary folder must be just
    // the archive and the two folders.
    std::erase_if(everything, [](const std::string& name) { return name.starts_with("out/"); });
    EXPECT_EQ(everything, (std::vector<std::string>{"archive", "archive/asset.zip", "out"}))
        << "written outside the folder";
    // An absolute name would land outside the temporary folder, where the listing above cannot see
    // it.
    EXPECT_FALSE(fs::exists("/velmo-zip-absolute"));
    if (hostile.refused_before_writing) {
      // In cases such as "parent" a good entry comes first; that it is missing too shows that the
      // later entries are checked before the first is written.
      EXPECT_EQ(names_below(out()), std::vector<std::string>{});
    }
  }
}

TEST_F(ZipExtract, UnpacksAnEntryThatHoldsAnotherArchivesBytes) {
  // The stored bytes of "a" hold a local header for a "b" as well, but here the central record of
  // "b" points to its own header, so nothing overlaps and both unpack.
  const std::string inner = testing::zip_archive({{"b", "data"}});
  const auto failure = extract(testing::zip_archive({{"a", inner}, {"b", "data"}}));
  ASSERT_EQ(failure, std::nullopt) << failure->detail;
  EXPECT_EQ(read_file(out() / "a"), inner);
  EXPECT_EQ(read_file(out() / "b"), "data");
}

TEST_F(ZipExtract, RefusesWhatIsNoWholeArchive) {
  const std::string archive = testing::zip_archive({{"x", "data"}});
  EXPECT_EQ(extract("plain text, no zip")->kind, Kind::not_a_zip);
  // Cuts into the 22 bytes of the end record, so no whole one is left to find.
  EXPECT_EQ(extract(archive.substr(0, archive.size() - 5))->kind, Kind::not_a_zip);
  // A comment the end record does not announce: the record is not where it says.
  EXPECT_EQ(extract(archive + "trailing")->kind, Kind::not_a_zip);
  // Central directory said to begin before the file does.
  EXPECT_EQ(extract(archive.substr(archive.size() - 22))->kind, Kind::damaged);
  EXPECT_EQ(fs::is_empty(out()), true);
}

TEST_F(ZipExtract, RefusesWhatIsOverItsLimits) {
  const std::string archive = testing::zip_archive({{"a", std::string(600, 'a')}, {"b", std::string(600, 'b')}});
  ZipLimits limits;
  // The two entries hold 600 + 600 = 1200 bytes: 1199 is one too few and 1200 is enough, so a
  // limit may be reached but not passed. The same goes for the count, where 1 is refused and 2
  // will do.
  limits.max_total_bytes = 1199;
  auto failure = extract(archive, limits);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->kind, Kind::too_large);
  limits.max_total_bytes = 1200;
  limits.max_entries = 1;
  failure = extract(archive, limits);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->kind, Kind::too_large);
  EXPECT_TRUE(fs::is_empty(out()));
  limits.max_entries = 2;
  EXPECT_EQ(extract(archive, limits), std::nullopt);
}

TEST_F(ZipExtract, UnpacksStoredAndDeflatedEntriesInFolders) {
  const std::string big = noise(300000);
  const std::string text = [] {
    std::string lines;
    for (int i = 0; i < 40000; ++i) lines += "line " + std::to_string(i) + "\n";
    return lines;
  }();
  const std::string unicode = "\xe5\x90\x8d\xe5\xad\x97/\xe6\x96\x87\xe4\xbb\xb6.txt";  // 名字/文件.txt
  // Only app/ has a folder entry; the other folders have to be made from the names of the files in
  // them. The entry with mode 0 carries no Unix permissions and must come out without execute
  // bits.
  const auto failure = extract(testing::zip_archive({
      {"app/", "", 0, kFolder},
      {"app/program", "#!/bin/sh\necho hi\n", 0, kProgram},
      {"app/_internal/deep/noise.bin", big, kDeflated},
      {"app/_internal/text.txt", text, kDeflated},
      {"app/empty", "", kDeflated},
      {"readme.txt", "made on MS-DOS", 0, 0},
      {unicode, "unicode", kDeflated},
  }));
  ASSERT_EQ(failure, std::nullopt) << failure->detail;
  EXPECT_EQ(names_below(out()),
            (std::vector<std::string>{"app", "app/_internal", "app/_internal/deep", "app/_internal/deep/noise.bin",
                                      "app/_internal/text.txt", "app/empty", "app/program", "readme.txt",
                                      "\xe5\x90\x8d\xe5\xad\x97", unicode}));
  EXPECT_EQ(read_file(out() / "app" / "program"), "#!/bin/sh\necho hi\n");
  EXPECT_EQ(read_file(out() / "app/_internal/deep/noise.bin"), big);
  EXPECT_EQ(read_file(out() / "app/_internal/text.txt"), text);
  EXPECT_EQ(read_file(out() / "app/empty"), "");
  EXPECT_EQ(read_file(out() / "readme.txt"), "made on MS-DOS");
  EXPECT_EQ(read_file(out() / fs::path(std::u8string(unicode.begin(), unicode.end()))), "unicode");
  if (keeps_execute_bits(out())) {
    const auto exec = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    EXPECT_EQ(fs::status(out() / "app/program").permissions() & exec, exec);
    EXPECT_EQ(fs::status(out() / "app/_internal/text.txt").permissions() & exec, fs::perms::none);
    EXPECT_EQ(fs::status(out() / "readme.txt").permissions() & exec, fs::perms::none);
  }
}

TEST_F(ZipExtract, UnpacksAZipappAfterItsFirstLine) {
  // The line in front moves the first entry away from the start of the file, so a reader cannot
  // expect one at byte 0.
  const auto failure = extract(testing::zip_archive(
      {{"__main__.py", "print('hi')\n", kDeflated}, {"pkg/mod.py", "x = 1\n"}}, "#!/usr/bin/env python3\n"));
  ASSERT_EQ(failure, std::nullopt) << failure->detail;
  EXPECT_EQ(read_file(out() / "__main__.py"), "print('hi')\n");
  EXPECT_EQ(read_file(out() / "pkg" / "mod.py"), "x = 1\n");
}

TEST_F(ZipExtract, UnpacksAnEmptyArchive) {
  EXPECT_EQ(extract(testing::zip_archive({})), std::nullopt);
  EXPECT_TRUE(fs::is_empty(out()));
}

TEST_F(ZipExtract, NeverWritesOverAFileThatIsThere) {
  // The file was there before the archive, so a check of the archive's names against each other
  // cannot find this clash.
  write_file(out() / "a", "kept");
  const auto failure = extract(testing::zip_archive({{"a", "new"}}));
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->kind, Kind::unsafe_entry);
  EXPECT_EQ(read_file(out() / "a"), "kept");
}

TEST_F(ZipExtract, NamesOneFileSystemTakesForOneFileAreRefused) {
  write_file(out() / "probe", "");
  // Asks the file system itself whether both spellings reach one file.
  const bool ignores_case = fs::exists(out() / "PROBE");
  fs::remove(out() / "probe");
  const auto failure = extract(testing::zip_archive({{"Readme", "one"}, {"README", "two"}}));
  // The two names differ as bytes. Where they reach one file, "Readme" has been written by the
  // time "README" is refused, and it must keep its content.
  if (ignores_case) {
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind, Kind::unsafe_entry);
    EXPECT_EQ(read_file(out() / "Readme"), "one");
  } else {
    EXPECT_EQ(failure, std::nullopt);
    EXPECT_EQ(read_file(out() / "README"), "two");
  }
}

TEST_F(ZipExtract, StopsWhenAsked) {
  platform::StopRequest stop;
  stop.request();
  ZipLimits limits;
  limits.stop = &stop;
  auto failure = extract(testing::zip_archive({{"big", noise(200000), kDeflated}}), limits);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->kind, Kind::stopped);
  // The first call may have left a part of "big", and the second would then fail for a file that
  // is there instead of for the stop. The second call repeats the check with a stored entry in
  // place of a deflated one.
  fs::remove_all(out());
  fs::create_directory(out());
  failure = extract(testing::zip_archive({{"big", noise(200000)}}), limits);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->kind, Kind::stopped);
}

}  // namespace
}  // namespace velmo
