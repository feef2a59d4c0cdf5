// Velmo's own ffmpeg store with stand-in builds: a shell script answers `-version` as
// ffmpeg does, so that a copy the pointer names is really run.

#include "tools/ffmpeg_store.hpp"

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
#include "platform/process.hpp"
#include "support/temp_folder.hpp"

namespace velmo {
namespace {

namespace fs = std::filesystem;

const std::string kInUse(64, 'a');
const std::string kOther(64, 'b');
const std::string kProgram = "bin/ffmpeg";

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Installs a build of the zip `sha256` into copies/: its program says `note` as its version.
std::optional<FfmpegCopy> install(const FfmpegStore& store, const std::string& sha256, const std::string& note) {
  std::string error;
  const auto folder = store.new_work_folder(error);
  if (!folder) return std::nullopt;
  const fs::path program = *folder / kProgram;
  fs::create_directories(program.parent_path());
  std::ofstream(program) << "#!/bin/sh\necho 'ffmpeg version " << note << "'\n";
  std::error_code ec;
  fs::permissions(program, fs::perms::owner_all, ec);
  const FfmpegCopy copy{ffmpeg_copy_name(sha256), sha256, kProgram, note};
  if (ec || !store.seal(*folder, copy, error) || !store.move_into_copies(*folder, copy.name, error))
    return std::nullopt;
  return copy;
}

std::string version_said(const fs::path& program) {
  auto run = platform::run_captured({program.string(), "-version"}, std::chrono::seconds(30), 0);
  const auto* captured = std::get_if<platform::CapturedRun>(&run);
  if (captured == nullptr) return "did not start";
  if (captured->exit_status != 0) return "status " + std::to_string(captured->exit_status);
  return captured->out;
}

// An install killed at each step of putting its copy in place: once the next start has
// settled what was cut off, the pointer names a whole copy that runs, the new one from
// the switch on, and nothing else is kept.
TEST(FfmpegStoreKilledTest, KilledAtEveryStepKeepsACopyThatRuns) {
  struct Case {
    const char* what;
    std::string installed;
    std::vector<std::string> steps;
  };
  const Case cases[] = {
      {"the copy in use installed again", kInUse, {"moved_aside", "moved_in", "switched"}},
      {"another build", kOther, {"moved_in", "switched"}},
  };
  for (const auto& [what, installed, steps] : cases) {
    for (std::size_t n = 1; n <= steps.size() + 1; ++n) {
      SCOPED_TRACE(std::string(what) + ", killed at step " + std::to_string(n));
      const testing::TempFolder temp;
      const FfmpegStore store(temp.path() / "ffmpeg");
      const auto in_use = install(store, kInUse, "first");
      ASSERT_TRUE(in_use && store.switch_to(*in_use));

      const auto run = testing::kill_at_step(static_cast<int>(n), [&](const StoreStepHook& hook) {
        const FfmpegStore killed(store.root(), hook);
        const auto copy = install(killed, installed, "again");
        if (!copy || !killed.switch_to(*copy)) return false;
        if (copy->name != in_use->name) killed.remove_copy(in_use->name);
        return true;
      });
      const bool switched = n >= steps.size();
      expect_killed_at(run, steps, n, store.root());
      const FfmpegStore started(store.root());
      started.clean_leftovers();
      const auto current = started.current();
      ASSERT_TRUE(current);
      EXPECT_EQ(current->sha256, switched ? installed : kInUse);
      const std::string said = version_said(started.program_path(*current));
      if (switched)
        EXPECT_EQ(said, "ffmpeg version again\n");
      else
        EXPECT_TRUE(said == "ffmpeg version first\n" || said == "ffmpeg version again\n") << said;
      EXPECT_EQ(names_in(store.root() / "copies"), std::vector<std::string>{current->name});
      EXPECT_FALSE(fs::exists(store.root() / "replaced"));
      EXPECT_FALSE(fs::exists(store.root() / "incoming"));
    }
  }
}

}  // namespace
}  // namespace velmo
