// The open action hands a path whole to the handler registered for its type.

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "desktop_config.hpp"
#include "open_test_support.hpp"
#include "platform/process.hpp"
#include "window/desktop_services.hpp"

namespace velmo::testing {
namespace {
namespace fs = std::filesystem;

// Drives open_path on real files and folders and judges it by the launches recorded under the
// configuration root, not by its return. Each test clears that record, makes its targets in a work
// folder of its own, opens them, and then waits for the launches to appear. The record is shared
// by the tests of one process, so clearing it keeps an earlier test's launches out of the next
// one's count. Two parameterised suites cover awkward names and refusals; the last test reads the
// record of a separate configuration used by a child process.
class OpenPath : public ::testing::Test {
 protected:
  void SetUp() override { clear_launches(desktop_config_root()); }

  std::shared_ptr<Desktop> desktop_ = make_desktop();
  // Made while the fixture is constructed, so the folder already exists when SetUp runs.
  // fresh_work_folder numbers its folders, so tests can reuse target names without meeting each
  // other's files.
  fs::path work_ = fresh_work_folder();
};

// The label becomes the end of the test's name, where GoogleTest accepts only letters, digits and
// underscores and wants no duplicates. The awkward text therefore stays in name.
struct NamedPath {
  const char* label;
  const char* name;
  bool folder;  // else a file with content
};

// GoogleTest finds this operator by the type's namespace and uses it to print the parameter;
// without it, the struct would be shown as raw bytes.
std::ostream& operator<<(std::ostream& out, const NamedPath& item) { return out << item.label; }

class OpenPathHandsOverWholePath : public OpenPath, public ::testing::WithParamInterface<NamedPath> {};

TEST_P(OpenPathHandsOverWholePath, HandlerGetsExactlyThePath) {
  // No name in the table starts with '/', because operator/ would then drop work_ and use the name
  // alone. It also means that a leading dash starts only the last part of the path.
  fs::path target = work_ / GetParam().name;
  if (GetParam().folder) {
    fs::create_directories(target);
  } else {
    make_file(target);
  }

  desktop_->open_path(target.string());

  auto launches = wait_for_launches(desktop_config_root(), 1);
  ASSERT_EQ(launches.size(), 1u);
  // One launch with exactly one argument is expected. If "two  blanks and trailing " were split at
  // its blanks, the launch would hold several arguments; if it were trimmed, the text would
  // differ.
  EXPECT_EQ(launches[0], Launch{target.string()});
  // Names that look like shell syntax must not have run anything.
  EXPECT_FALSE(fs::exists(work_ / "injected"));
  // The injected commands use a relative file name, so the file would land in the working folder
  // of whichever process ran them. This looks in the test's own, the line above in the work
  // folder.
  EXPECT_FALSE(fs::exists(fs::current_path() / "injected"));
}

// The names cover different ways of misreading a path. In the URI case, for example, decoding
// would turn "%20" into a blank, and '#' or '?' would cut the name short.
INSTANTIATE_TEST_SUITE_P(Names, OpenPathHandsOverWholePath,
                         ::testing::Values(NamedPath{"folder_plain", "plain", true},
                                           NamedPath{"folder_blanks", "two  blanks and trailing ", true},
                                           NamedPath{"folder_quotes", "it's \"quoted\"", true},
                                           NamedPath{"folder_chinese", "视频 下载", true},
                                           NamedPath{"folder_leading_dash", "-leading-dash", true},
                                           NamedPath{"folder_shell_syntax",
                                                     "$(touch injected) `touch injected`; touch injected", true},
                                           NamedPath{"folder_uri_syntax", "100% #1 %20 ?q=1 file:", true},
                                           NamedPath{"folder_backslash_newline", "back\\slash\nnew line", true},
                                           NamedPath{"file_plain", "clip.velmotest", false},
                                           NamedPath{"file_blanks", "a b  c.velmotest", false},
                                           NamedPath{"file_quotes", "it's \"q\".velmotest", false},
                                           NamedPath{"file_chinese", "中文 名字 🎬.velmotest", false},
                                           NamedPath{"file_leading_dashes", "--help.velmotest", false},
                                           NamedPath{"file_shell_syntax", "$(touch injected);|&.velmotest", false}),
                         [](const auto& info) { return std::string(info.param.label); });

// A path that is relative to the working folder is opened as the folder it names there.
TEST_F(OpenPath, RelativePathIsResolvedAgainstWorkingFolder) {
  fs::path target = work_ / "relative target";
  fs::create_directories(target);
  fs::path previous = fs::current_path();
  fs::current_path(work_);
  desktop_->open_path("relative target");
  // Put back before the assertions: the working folder belongs to the whole process, and a failing
  // ASSERT_EQ returns at once, which would leave later tests running in work_.
  fs::current_path(previous);

  auto launches = wait_for_launches(desktop_config_root(), 1);
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0], Launch{target.string()});
}

TEST_F(OpenPath, SeveralThreadsAtOnceEachOpenTheirOwnPath) {
  // Must stay at ten or below: the targets are compared with a sorted list, and "folder 10" would
  // sort before "folder 2".
  constexpr int kThreads = 6;
  std::vector<std::string> targets;
  for (int i = 0; i < kThreads; ++i) {
    targets.push_back((work_ / ("folder " + std::to_string(i))).string());
    fs::create_directories(targets.back());
  }
  // Sized before the threads start, so that each thread writes only its own element and no lock is
  // needed.
  std::vector<std::string> failures(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // The index is copied because the loop goes on changing it; the vectors are taken by reference
    // and outlive the threads, which are joined below.
    threads.emplace_back([&, i] {
      try {
        desktop_->open_path(targets[i]);
      } catch (const std::exception& error) {
        // An exception that left the thread function would end the whole test program, so its
        // message is kept for the main thread to check.
        failures[i] = error.what();
      }
    });
  }
  for (auto& thread : threads) thread.join();

  EXPECT_EQ(failures, std::vector<std::string>(kThreads));
  auto launches = wait_for_launches(desktop_config_root(), kThreads);
  std::vector<std::string> opened;
  for (const auto& launch : launches) {
    ASSERT_EQ(launch.size(), 1u);
    opened.push_back(launch[0]);
  }
  // The threads finish in no fixed order, so only the set of opened paths is compared, duplicates
  // included.
  std::sort(opened.begin(), opened.end());
  EXPECT_EQ(opened, targets);
}

struct Refusal {
  const char* label;
  // A plain function pointer, so the table's lambdas cannot capture anything. They get the work
  // folder as an argument because it does not exist yet when the table is built.
  std::string (*make_path)(const fs::path& work);
  const char* message_part;
};

std::ostream& operator<<(std::ostream& out, const Refusal& item) { return out << item.label; }

class OpenPathRefuses : public OpenPath, public ::testing::WithParamInterface<Refusal> {};

TEST_P(OpenPathRefuses, ThrowsReadableMessageAndLaunchesNothing) {
  std::string path = GetParam().make_path(work_);
  try {
    desktop_->open_path(path);
    // Not fatal, so the check for launches below still runs and shows whether something was
    // opened.
    ADD_FAILURE() << "open_path did not throw";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find(GetParam().message_part), std::string::npos) << error.what();
  }
  // Asks for one launch although none should come, which gives a handler started by mistake up to
  // half a second to be recorded.
  EXPECT_TRUE(wait_for_launches(desktop_config_root(), 1, std::chrono::milliseconds(500)).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenPathRefuses,
    ::testing::Values(Refusal{"type_without_handler",
                              [](const fs::path& work) {
                                // The file has to exist, so that the missing handler is the reason
                                // for the refusal and not a missing path.
                                make_file(work / "data.velmonone");
                                return (work / "data.velmonone").string();
                              },
                              "No application is registered as handling this file"},
                      Refusal{"missing_path", [](const fs::path& work) { return (work / "gone.velmotest").string(); },
                              "No such file or directory"},
                      // The part before the NUL names a real folder, which must not be opened instead.
                      Refusal{"nul_byte",
                              [](const fs::path& work) {
                                fs::create_directories(work / "real");
                                // The length counts the NUL and the nine characters after it.
                                // Without it the literal would end at the NUL, and the path would
                                // be just the real folder.
                                return (work / "real").string() + std::string("\0/../other", 10);
                              },
                              "空字符"}),
    [](const auto& info) { return std::string(info.param.label); });

// On a machine where nothing handles folders the failure arrives as an exception with
// GIO's message. Runs in a child process: GLib reads the configuration once per process.
TEST_F(OpenPath, FolderWithoutAnyHandlerThrowsReadableMessage) {
  fs::path bare_config = work_ / "bare config";
  fs::path folder = work_ / "some folder";
  fs::create_directories(folder);

  auto run = platform::run_captured({VELMO_OPEN_PATH_PROBE, bare_config.string(), folder.string()},
                                    std::chrono::seconds(30), 0);
  // The streamed part is evaluated only when the assertion fails, so the ProcessError is not asked
  // for after a good run.
  ASSERT_TRUE(std::holds_alternative<platform::CapturedRun>(run)) << std::get<platform::ProcessError>(run).message;
  const auto& probe = std::get<platform::CapturedRun>(run);
  EXPECT_EQ(probe.exit_status, 2) << probe.err;
  // The probe prints the exception's text and a line end, so an exact match also shows that
  // nothing was added to the message.
  EXPECT_EQ(probe.out, "No application is registered as handling this file\n");
  // Looks under the child's configuration, not the shared root, since that is where its launches
  // would be recorded.
  EXPECT_TRUE(wait_for_launches(bare_config, 1, std::chrono::milliseconds(500)).empty());
}

}  // namespace
}  // namespace velmo::testing
