/*
 * Checks that a YtdlpStore hands out only whole copies, and keeps the current and previous ones
 * through clean-ups, reinstalls and kills. Copies are made in a set order: new_work_folder, files
 * written, seal, move_into_versions, then switch_to to point at them. The tests then damage the
 * folders by hand or stop a replacement midway, and ask usable_pointer and whole_copy what is
 * left. The fixture's interpreter is a plain text file, enough to be found but not to run; the
 * kill test runs its copies and takes a real Python.
 */
#include "tools/ytdlp_store.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "killed_at_step.hpp"
#include "platform/durable_file.hpp"
#include "platform/process.hpp"
#include "support/script_server.hpp"
#include "support/temp_folder.hpp"

namespace velmo {
namespace {

namespace fs = std::filesystem;

// Sorted as text, kOlder comes before kNewer; the kill test's last look at versions/ expects them
// in that order from names_in.
const char* const kOlder = "2026.08.19";
const char* const kNewer = "2026.09.01";

void write(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// A missing file reads as an empty string, which none of the expected notes equals.
std::string read(const fs::path& path) {
  std::ostringstream content;
  content << std::ifstream(path, std::ios::binary).rdbuf();
  return content.str();
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A sealed copy of `version` in a work folder: its program prints the version, its
// "note" tells one install of a version from another.
std::optional<std::pair<fs::path, CopyRecord>> sealed_copy(const YtdlpStore& store, const std::string& version,
                                                           const std::string& python, const std::string& note) {
  std::string error;
  const auto folder = store.new_work_folder(error);
  if (!folder) return std::nullopt;
  write(*folder / "__main__.py", "print('" + version + "')\n");
  write(*folder / "note", note);
  const CopyRecord copy{version, CopyKind::zipapp, "__main__.py", python};
  if (!store.seal(*folder, copy, error)) return std::nullopt;
  return std::pair{*folder, copy};
}

// Stops short of switch_to: the copy lies in versions/, but no pointer is changed until the caller
// switches.
std::optional<CopyRecord> install(const YtdlpStore& store, const std::string& version, const std::string& python,
                                  const std::string& note) {
  const auto sealed = sealed_copy(store, version, python, note);
  std::string error;
  if (!sealed || !store.move_into_versions(sealed->first, version, error)) return std::nullopt;
  return sealed->second;
}

// What a copy's command prints, or why it did not run.
std::string printed_by(const ToolCommand& command) {
  // A run that fails gives words that no version equals, so one comparison with the version covers
  // the start, the exit status and the output.
  auto run = platform::run_captured(command.argv, std::chrono::seconds(30), 0);
  const auto* captured = std::get_if<platform::CapturedRun>(&run);
  if (captured == nullptr) return "did not start";
  if (captured->exit_status != 0) return "status " + std::to_string(captured->exit_status);
  std::string out = captured->out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

class YtdlpStoreTest : public ::testing::Test {
 protected:
  // A sealed zipapp copy of `version` moved into versions/, as an install leaves it.
  CopyRecord add_copy(const std::string& version) {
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

  // Declared first because the store's root and the interpreter's path below are both built from
  // it.
  testing::TempFolder temp_;
  YtdlpStore store_{temp_.path()};
  const std::string python_ = (temp_.path() / "python3").string();

  // Copies record this path as their interpreter, and a copy whose interpreter is gone is not
  // usable. The fixture's tests do not run it, so any text will do.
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
  EXPECT_EQ(store_.command_for(new_copy).argv,
            (std::vector<std::string>{python_, (versions() / "2026.09.01" / "__main__.py").string()}));
  // Finished work folders are moved out of incoming/, so after two installs it is still there but
  // empty.
  EXPECT_TRUE(fs::is_empty(temp_.path() / "incoming"));
}

TEST_F(YtdlpStoreTest, ACopyMissingAPartIsNotUsed) {
  const CopyRecord copy = add_copy("2026.08.19");
  ASSERT_TRUE(store_.switch_to(copy, ""));
  const fs::path folder = versions() / "2026.08.19";
  const std::pair<const char*, std::function<void()>> breakages[] = {
      {"no record", [&] { fs::remove(folder / ".velmo-whole.json"); }},
      {"another version's record",
       [&] {
         write(folder / ".velmo-whole.json",
               R"({"version":"2026.01.01","kind":"zipapp","program":"__main__.py","python":")" + python_ + "\"}");
       }},
      {"a program outside the folder",
       [&] {
         // Version, kind and interpreter are right here, so only the `..` in the program's path
         // sets this record apart from a good one.
         write(folder / ".velmo-whole.json",
               R"({"version":"2026.08.19","kind":"zipapp","program":"../python3","python":")" + python_ + "\"}");
       }},
      {"a broken record", [&] { write(folder / ".velmo-whole.json", R"({"version":"2026.08.19",)"); }},
      {"no program", [&] { fs::remove(folder / "__main__.py"); }},
      {"no interpreter", [&] { fs::remove(python_); }},
  };
  for (const auto& [what, breakage] : breakages) {
    // Installing anew clears the damage of the case before, and the copy is proved usable ahead of
    // each breakage, so the refusal after it comes from that breakage alone.
    fs::remove_all(folder);
    ASSERT_TRUE(store_.switch_to(add_copy("2026.08.19"), ""));
    if (!fs::exists(python_)) write(python_, "stand-in interpreter");
    ASSERT_TRUE(store_.usable_pointer()) << what;
    breakage();
    EXPECT_EQ(store_.usable_pointer(), std::nullopt) << what;
    EXPECT_EQ(store_.whole_copy("2026.08.19"), std::nullopt) << what;
  }
}

TEST_F(YtdlpStoreTest, PointerIsReadAsUntrustedText) {
  // With a whole copy of this version in place, a pointer that names it is not refused for want of
  // a copy.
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
    // Written past switch_to, which takes a CopyRecord and not free text. The longest pointer is
    // 100000 open braces, a nesting that must end in a refusal and not in a crash.
    ASSERT_TRUE(platform::replace_file_durably(temp_.path() / "current.json", text));
    EXPECT_EQ(store_.usable_pointer(), std::nullopt) << text.substr(0, 80);
  }
  EXPECT_EQ(store_.whole_copy("../2026.08.19"), std::nullopt);
}

TEST_F(YtdlpStoreTest, LeftoversGoButCurrentAndPreviousStay) {
  const CopyRecord previous = add_copy("2026.07.01");
  const CopyRecord current = add_copy("2026.08.19");
  add_copy("2026.09.01");                          // moved in, never pointed at
  write(versions() / "2026.10.01" / "half", "x");  // never sealed
  write(temp_.path() / "incoming" / "123" / "yt-dlp", "partial download");
  // The pointer decides what is kept: of the four folders in versions/ two stay, 2026.08.19 as
  // current and 2026.07.01 as previous. Being whole is not enough, so the sealed 2026.09.01 goes
  // as well.
  ASSERT_TRUE(store_.switch_to(current, previous.version));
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
  // Belongs to the first install only; if the second were merged into the folder instead of
  // replacing it, this file would survive.
  write(versions() / "2026.08.19" / "stale", "from the first install");
  add_copy("2026.08.19");
  EXPECT_FALSE(fs::exists(versions() / "2026.08.19" / "stale"));
  EXPECT_TRUE(store_.whole_copy("2026.08.19"));
}

// What a start finds after a replacement was cut off at each point, as the folders
// are then: the copy whole in its place wins, else the one moved aside goes back.
TEST_F(YtdlpStoreTest, AStartSettlesAReplacementCutOff) {
  // `place` is where the copy belongs, `aside` where the old one waits in replaced/ while the new
  // one is moved in.
  const fs::path place = versions() / kOlder;
  const fs::path aside = temp_.path() / "replaced" / kOlder;
  const auto move_in = [&](const std::string& note) {
    const auto sealed = sealed_copy(store_, kOlder, python_, note);
    ASSERT_TRUE(sealed);
    // A bare rename instead of move_into_versions, which would carry the replacement through and
    // leave nothing cut off.
    fs::rename(sealed->first, place);
  };
  struct Case {
    const char* what;
    std::function<void()> cut_off;
    const char* note_kept;
  };
  const Case cases[] = {
      {"the old copy aside, nothing in its place", [&] { fs::rename(place, aside); }, "first"},
      {"the old copy aside, the new one in its place",
       [&] {
         fs::rename(place, aside);
         move_in("again");
       },
       "again"},
      {"the new copy in its place, the old one partly removed",
       [&] {
         fs::rename(place, aside);
         move_in("again");
         // Without its record the old copy is no longer whole and cannot go back, so only the new
         // one is left to keep.
         fs::remove(aside / ".velmo-whole.json");
       },
       "again"},
      {"the old copy aside, a half folder in its place",
       [&] {
         fs::rename(place, aside);
         // A program file with no record beside it is not a whole copy, so the clean-up has to
         // drop this folder and bring "first" back.
         write(place / "__main__.py", "half");
       },
       "first"},
  };
  for (const auto& [what, cut_off, note_kept] : cases) {
    SCOPED_TRACE(what);
    // Takes the interpreter away along with the store, hence the write after it; the cases share
    // nothing on disk.
    fs::remove_all(temp_.path());
    write(python_, "stand-in interpreter");
    const auto copy = install(store_, kOlder, python_, "first");
    ASSERT_TRUE(copy);
    ASSERT_TRUE(store_.switch_to(*copy, ""));
    fs::create_directories(aside.parent_path());
    cut_off();

    store_.clean_leftovers();
    ASSERT_TRUE(store_.usable_pointer());
    EXPECT_EQ(read(place / "note"), note_kept);
    EXPECT_FALSE(fs::exists(aside.parent_path()));
  }
}

// A version installed again over a kept copy, the process killed at each step of the
// replacement: once the next start has settled what was cut off, the pointer's current
// and previous copies are both whole and run, and after the switch the current one is
// the new install.
TEST(YtdlpStoreKilledTest, KilledAtEveryStepKeepsCurrentAndPreviousRunning) {
  const std::string python = testing::test_python();
  // In use before: the older version, the newer one kept as the previous (a roll back).
  struct Case {
    const char* what;
    const char* installed_again;
    const char* kept_after;
  };
  const Case cases[] = {
      {"the previous installed again", kNewer, kOlder},
      {"the current installed again", kOlder, kNewer},
  };
  const std::vector<std::string> steps{"moved_aside", "moved_in", "switched"};
  for (const auto& [what, installed_again, kept_after] : cases) {
    // The steps count from 1 to 3; n = 4 lies past the last one, so that round covers a
    // replacement that nothing cuts short.
    for (std::size_t n = 1; n <= steps.size() + 1; ++n) {
      SCOPED_TRACE(std::string(what) + ", killed at step " + std::to_string(n));
      const testing::TempFolder temp;
      const YtdlpStore store(temp.path() / "yt-dlp");
      const auto older = install(store, kOlder, python, "first");
      ASSERT_TRUE(older && install(store, kNewer, python, "first"));
      ASSERT_TRUE(store.switch_to(*older, kNewer));

      const auto run = testing::kill_at_step(static_cast<int>(n), [&](const StoreStepHook& hook) {
        const YtdlpStore killed(store.root(), hook);
        const auto copy = install(killed, installed_again, python, "again");
        return copy && killed.switch_to(*copy, kept_after);
      });
      // The pointer has changed once the third step is reached. For "the previous installed
      // again", a kill at step 1 or 2 leaves 2026.08.19 current and 2026.09.01 previous; from step
      // 3 on the two have changed places.
      const bool switched = n >= steps.size();
      expect_killed_at(run, steps, n, store.root());
      // A new object without the hook stands for the next start. The clean-up must come before the
      // pointer is read: after a kill at "moved_aside" the old copy is still in replaced/ and not
      // in versions/.
      const YtdlpStore started(store.root());
      started.clean_leftovers();
      const auto pointer = started.usable_pointer();
      ASSERT_TRUE(pointer);
      EXPECT_EQ(pointer->current.version, switched ? installed_again : kOlder);
      EXPECT_EQ(pointer->previous, switched ? kept_after : kNewer);
      EXPECT_EQ(printed_by(started.command_for(pointer->current)), pointer->current.version);
      const auto previous = started.whole_copy(pointer->previous);
      ASSERT_TRUE(previous);
      EXPECT_EQ(printed_by(started.command_for(*previous)), pointer->previous);
      // Before the switch, which install is in place depends on the step, so the note is checked
      // only after it.
      if (switched) {
        EXPECT_EQ(read(store.root() / "versions" / installed_again / "note"), "again");
      }
      EXPECT_EQ(names_in(store.root() / "versions"), (std::vector<std::string>{kOlder, kNewer}));
      EXPECT_FALSE(fs::exists(store.root() / "replaced"));
      EXPECT_FALSE(fs::exists(store.root() / "incoming"));
    }
  }
}

}  // namespace
}  // namespace velmo
