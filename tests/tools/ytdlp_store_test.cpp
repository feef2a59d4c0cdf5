/*
 * Tests the folder layout that holds yt-dlp copies: incoming/ for work under way, versions/ for
 * finished copies and current.json for the pointer to the one in use. A copy is made in a work
 * folder, sealed with a record, moved into versions/ and only then pointed at by switch_to. On
 * reading, usable_pointer and whole_copy check pointer, record, program and interpreter again and
 * give nullopt if they do not agree. Most tests therefore build a good copy, spoil one piece and
 * ask again.
 */
#include "tools/ytdlp_store.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/durable_file.hpp"
#include "support/temp_folder.hpp"

namespace velmo {
namespace {

namespace fs = std::filesystem;

// The parent folders come first because an ofstream does not create them and would fail without a
// word.
void write(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// GoogleTest builds a new fixture for each test, so each one starts with an empty store in a
// folder of its own.
class YtdlpStoreTest : public ::testing::Test {
 protected:
  // A sealed zipapp copy of `version` moved into versions/, as an install leaves it.
  CopyRecord add_copy(const std::string& version) {
    // Sealing comes before the move, so a folder that appears in versions/ already has its record.
    // The checks are EXPECT because ASSERT cannot be used in a function that returns a value.
    std::string error;
    const auto folder = store_.new_work_folder(error);
    EXPECT_TRUE(folder) << error;
    write(*folder / "__main__.py", "print('" + version + "')\n");
    const CopyRecord copy{version, CopyKind::zipapp, "__main__.py", python_};
    EXPECT_TRUE(store_.seal(*folder, copy, error)) << error;
    EXPECT_TRUE(store_.move_into_versions(*folder, version, error)) << error;
    return copy;
  }
  fs::path versions() const { return temp_.path() / "versions"; }

  // Must stay the first member: store_ and python_ are initialised from its path, and it is
  // destroyed after them.
  testing::TempFolder temp_;
  YtdlpStore store_{temp_.path()};
  const std::string python_ = (temp_.path() / "python3").string();

  // The store looks for the interpreter on disk, as the "no interpreter" case below shows, but no
  // test here runs it.
  void SetUp() override { write(python_, "stand-in interpreter"); }
};

TEST_F(YtdlpStoreTest, PointerNamesAWholeCopyThatRuns) {
  EXPECT_EQ(store_.usable_pointer(), std::nullopt);
  const CopyRecord old_copy = add_copy("2026.08.19");
  const CopyRecord new_copy = add_copy("2026.09.01");
  ASSERT_TRUE(store_.switch_to(new_copy, old_copy.version));
  const auto pointer = store_.usable_pointer();
  ASSERT_TRUE(pointer);
  EXPECT_EQ(pointer->current, new_copy);
  EXPECT_EQ(pointer->previous, "2026.08.19");
  // A zipapp is started through the interpreter it was made for, with the full path of the program
  // as the argument.
  EXPECT_EQ(store_.command_for(new_copy).argv,
            (std::vector<std::string>{python_, (versions() / "2026.09.01" / "__main__.py").string()}));
  EXPECT_TRUE(fs::is_empty(temp_.path() / "incoming"));
}

TEST_F(YtdlpStoreTest, ACopyMissingAPartIsNotUsed) {
  const CopyRecord copy = add_copy("2026.08.19");
  ASSERT_TRUE(store_.switch_to(copy, ""));
  const fs::path folder = versions() / "2026.08.19";
  // The two rewritten records are valid JSON with the right kind and interpreter, so only the
  // version or the program path can be why they are turned down.
  const std::pair<const char*, std::function<void()>> breakages[] = {
      {"no record", [&] { fs::remove(folder / ".velmo-whole.json"); }},
      {"another version's record",
       [&] {
         write(folder / ".velmo-whole.json",
               R"({"version":"2026.01.01","kind":"zipapp","program":"__main__.py","python":")" + python_ + "\"}");
       }},
      {"a program outside the folder",
       [&] {
         write(folder / ".velmo-whole.json",
               R"({"version":"2026.08.19","kind":"zipapp","program":"../python3","python":")" + python_ + "\"}");
       }},
      {"a broken record", [&] { write(folder / ".velmo-whole.json", R"({"version":"2026.08.19",)"); }},
      {"no program", [&] { fs::remove(folder / "__main__.py"); }},
      {"no interpreter", [&] { fs::remove(python_); }},
  };
  for (const auto& [what, breakage] : breakages) {
    // The damage of the row before is still there, so the copy is built again from nothing.
    fs::remove_all(folder);
    ASSERT_TRUE(store_.switch_to(add_copy("2026.08.19"), ""));
    // The interpreter lies outside the copy's folder, so reinstalling does not bring it back. This
    // matters to any row placed after "no interpreter".
    if (!fs::exists(python_)) write(python_, "stand-in interpreter");
    // Shows the copy was usable right before the breakage, so the nullopt that follows is due to
    // it.
    ASSERT_TRUE(store_.usable_pointer()) << what;
    breakage();
    EXPECT_EQ(store_.usable_pointer(), std::nullopt) << what;
    EXPECT_EQ(store_.whole_copy("2026.08.19"), std::nullopt) << what;
  }
}

TEST_F(YtdlpStoreTest, PointerIsReadAsUntrustedText) {
  // A whole copy stays on disk throughout, so each nullopt comes from the pointer's text.
  add_copy("2026.08.19");
  const std::string pointers[] = {
      "",
      "{",
      "[]",
      R"({"version": "../../etc", "kind": "zipapp", "python": "/usr/bin/python3"})",
      R"({"version": "2026.08.19", "kind": "exe", "python": "/usr/bin/python3"})",
      R"({"version": 2026.0819, "kind": "zipapp"})",
      // Agrees with no copy: another interpreter than the copy was made for.
      R"({"version": "2026.08.19", "kind": "zipapp", "python": "/elsewhere/python3"})",
      std::string(100000, '{'),
  };
  for (const auto& text : pointers) {
    ASSERT_TRUE(platform::replace_file_durably(temp_.path() / "current.json", text));
    // Only the first 80 characters are printed, since one of the texts is 100000 long.
    EXPECT_EQ(store_.usable_pointer(), std::nullopt) << text.substr(0, 80);
  }
  EXPECT_EQ(store_.whole_copy("../2026.08.19"), std::nullopt);
}

TEST_F(YtdlpStoreTest, LeftoversGoButCurrentAndPreviousStay) {
  // Being named by switch_to is what keeps a copy, not its age: 2026.07.01 stays as the previous
  // one while the newer 2026.09.01 goes.
  const CopyRecord previous = add_copy("2026.07.01");
  const CopyRecord current = add_copy("2026.08.19");
  add_copy("2026.09.01");                          // moved in, never pointed at
  write(versions() / "2026.10.01" / "half", "x");  // never sealed
  write(temp_.path() / "incoming" / "123" / "yt-dlp", "partial download");
  ASSERT_TRUE(store_.switch_to(current, previous.version));
  // Written after the switch, so it is there for clean_leftovers to find.
  write(temp_.path() / "current.json.tmp-1-abc", "an unfinished pointer");

  store_.clean_leftovers();
  EXPECT_FALSE(fs::exists(temp_.path() / "incoming"));
  EXPECT_FALSE(fs::exists(versions() / "2026.09.01"));
  EXPECT_FALSE(fs::exists(versions() / "2026.10.01"));
  EXPECT_FALSE(fs::exists(temp_.path() / "current.json.tmp-1-abc"));
  EXPECT_TRUE(store_.whole_copy("2026.07.01"));
  ASSERT_TRUE(store_.usable_pointer());
  EXPECT_EQ(store_.usable_pointer()->current.version, "2026.08.19");
}

TEST_F(YtdlpStoreTest, AReinstalledVersionReplacesItsFolder) {
  add_copy("2026.08.19");
  // This file would survive if the second install were merged into the folder; the old folder has
  // to go as a whole.
  write(versions() / "2026.08.19" / "stale", "from the first install");
  add_copy("2026.08.19");
  EXPECT_FALSE(fs::exists(versions() / "2026.08.19" / "stale"));
  EXPECT_TRUE(store_.whole_copy("2026.08.19"));
}

}  // namespace
}  // namespace velmo
