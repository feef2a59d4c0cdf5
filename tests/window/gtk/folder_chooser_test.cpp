// The folder chooser under a private Xvfb, driven with xdotool. The main thread runs
// the UI loop; the chooser is called from a worker thread, as the bridge does.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "platform/process.hpp"
#include "shell/api.hpp"
#include "support/temp_folder.hpp"
#include "ui_loop.hpp"
#include "window/desktop_services.hpp"
#include "window/dispatch.hpp"
#include "xvfb_display.hpp"

namespace velmo::testing {
namespace {
namespace fs = std::filesystem;

[[noreturn]] void give_up(const std::string& why) {
  std::cerr << "no display for the folder chooser: " << why << std::endl;
  std::exit(1);
}

// One Xvfb for the whole process: GTK opens its display once.
class DisplayEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // A failure here would only skip every test, which a test run counts as no failure.
    try {
      display_ = std::make_unique<XvfbDisplay>();
    } catch (const std::exception& error) {
      give_up(error.what());
    }
    ::setenv("DISPLAY", display_->name().c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
    // Keeps the file chooser from trying to save its settings through a D-Bus session.
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    if (!gtk_init_check(nullptr, nullptr)) give_up("GTK cannot open " + display_->name());
  }
  // GTK keeps its connection to the end; it reads no more events after the last test.
  void TearDown() override { display_.reset(); }

 private:
  std::unique_ptr<XvfbDisplay> display_;
};

// Runs a tool of the X test kit; its standard output, or nothing when it failed.
std::optional<std::string> run_tool(const std::vector<std::string>& argv) {
  auto run = platform::run_captured(argv, std::chrono::seconds(15), 0);
  auto* finished = std::get_if<platform::CapturedRun>(&run);
  if (finished == nullptr || finished->exit_status != 0) return std::nullopt;
  return finished->out;
}

// Everything observed while one chooser was open, and how it ended.
struct ChooserRun {
  std::string window;                   // X id of the dialog, empty when none appeared
  bool pending_while_open = false;      // the calling thread was still waiting
  bool ui_loop_ran_while_open = false;  // a task dispatched meanwhile ran on the UI thread
  bool ended = false;                   // choose_folder returned or threw in time
  std::string folder;                   // what it returned
  std::string error;                    // what it threw
};

// Calls `choose` on a worker thread, waits for the dialog, checks that the UI loop
// still runs while the caller waits, then hands the dialog's window to `act`.
ChooserRun run_chooser(const std::function<std::string()>& choose,
                       const std::function<void(const std::string& window)>& act) {
  ChooserRun run;
  std::promise<void> finished;
  auto finished_signal = finished.get_future();
  std::thread worker([&run, &choose, finished = std::move(finished)]() mutable {
    try {
      run.folder = choose();
    } catch (const std::exception& error) {
      run.error = error.what();
    }
    finished.set_value();
  });
  std::atomic<bool> driver_done{false};
  std::thread driver([&] {
    auto found = run_tool({"xdotool", "search", "--sync", "--onlyvisible", "--pid", std::to_string(::getpid())});
    if (found && !found->empty()) {
      run.window = found->substr(0, found->find('\n'));
      run.pending_while_open = finished_signal.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
      std::promise<void> ran;
      auto ran_signal = ran.get_future();
      ui::dispatch([&ran] { ran.set_value(); });
      run.ui_loop_ran_while_open = ran_signal.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
      act(run.window);
    }
    driver_done = true;
  });

  run.ended = run_ui_loop_until(
      [&] { return driver_done && finished_signal.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
      std::chrono::seconds(40));
  driver.join();
  if (run.ended) {
    worker.join();
  } else {
    // Still blocked on a dialog nobody closed; the process ends it.
    worker.detach();
  }
  return run;
}

void press(const std::string& window, const std::vector<std::string>& keys) {
  std::vector<std::string> argv = {"xdotool", "windowfocus", "--sync", window};
  argv.insert(argv.end(), keys.begin(), keys.end());
  ASSERT_TRUE(run_tool(argv)) << "xdotool failed";
}

// Opens the location field, types `text` (ASCII) and confirms it. xdotool's "type"
// takes every later argument as text, so it runs on its own.
void type_location(const std::string& window, const std::string& text) {
  press(window, {"key", "ctrl+l"});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(run_tool({"xdotool", "type", "--delay", "20", text})) << "xdotool type failed";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  press(window, {"key", "Return"});
}

class FolderChooser : public ::testing::Test {
 protected:
  TempFolder temp_;
  const fs::path& work_ = temp_.path();
  std::shared_ptr<Desktop> desktop_ = make_desktop();
};

enum class Action { cancel, type_absolute_target, type_name_in_start };

struct ChooserCase {
  const char* label;
  const char* start;  // relative to the work folder
  bool start_exists;
  Action action;
  const char* target;  // relative to the work folder: what typing names, and the answer
};

std::ostream& operator<<(std::ostream& out, const ChooserCase& item) { return out << item.label; }

class FolderChooserCases : public FolderChooser, public ::testing::WithParamInterface<ChooserCase> {};

TEST_P(FolderChooserCases, AnswersWhileUiLoopKeepsRunning) {
  const ChooserCase& c = GetParam();
  fs::path start = work_ / c.start;
  if (c.start_exists) fs::create_directories(start);
  fs::path target = work_ / c.target;
  if (c.action != Action::cancel) fs::create_directories(target);

  ChooserRun run = run_chooser([&] { return desktop_->choose_folder(start.string()); },
                               [&](const std::string& window) {
                                 switch (c.action) {
                                   case Action::cancel:
                                     press(window, {"key", "Escape"});
                                     break;
                                   case Action::type_absolute_target:
                                     type_location(window, target.string());
                                     break;
                                   case Action::type_name_in_start:
                                     type_location(window, target.filename().string());
                                     break;
                                 }
                               });

  ASSERT_FALSE(run.window.empty()) << "no dialog appeared";
  EXPECT_TRUE(run.pending_while_open);
  EXPECT_TRUE(run.ui_loop_ran_while_open);
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(run.error, "");
  EXPECT_EQ(run.folder, c.action == Action::cancel ? "" : target.string());
  // The start folder is never created by the chooser.
  EXPECT_EQ(fs::exists(start), c.start_exists);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FolderChooserCases,
    ::testing::Values(ChooserCase{"cancelled", "start", true, Action::cancel, ""},
                      ChooserCase{"cancelled_missing_start", "missing/start", false, Action::cancel, ""},
                      ChooserCase{"typed_absolute_path", "start", true, Action::type_absolute_target, "chosen"},
                      // A bare name is taken in the folder shown, which proves where it started.
                      ChooserCase{"starts_in_given_folder", "start", true, Action::type_name_in_start, "start/inner"},
                      ChooserCase{"starts_in_chinese_folder", "视频 下载", true, Action::type_name_in_start,
                                  "视频 下载/inner"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(FolderChooser, DialogIsModalAndStaysOnTop) {
  std::optional<std::string> state;
  std::optional<std::string> title;
  ChooserRun run = run_chooser([&] { return desktop_->choose_folder(work_.string()); },
                               [&](const std::string& window) {
                                 state = run_tool({"xprop", "-id", window, "_NET_WM_STATE"});
                                 title = run_tool({"xprop", "-id", window, "_NET_WM_NAME"});
                                 press(window, {"key", "Escape"});
                               });

  ASSERT_TRUE(run.ended);
  ASSERT_TRUE(state.has_value());
  EXPECT_NE(state->find("_NET_WM_STATE_ABOVE"), std::string::npos) << *state;
  EXPECT_NE(state->find("_NET_WM_STATE_MODAL"), std::string::npos) << *state;
  ASSERT_TRUE(title.has_value());
  EXPECT_NE(title->find("选择文件夹"), std::string::npos) << *title;
}

TEST_F(FolderChooser, SecondChooserAfterFirstClosedWorks) {
  fs::create_directories(work_ / "again");
  for (int round = 0; round < 2; ++round) {
    ChooserRun run = run_chooser([&] { return desktop_->choose_folder(work_.string()); },
                                 [&](const std::string& window) { type_location(window, "again"); });
    ASSERT_TRUE(run.ended) << "round " << round;
    EXPECT_EQ(run.folder, (work_ / "again").string()) << "round " << round;
  }
}

// The page's pickFolder: the dialog starts in DEFAULT_OUT.
TEST_F(FolderChooser, ApiPickFolderStartsInDefaultOut) {
  fs::path default_out = work_ / "Velmo下载";
  fs::create_directories(default_out / "inner");
  StartupSettings settings;
  settings.default_out = default_out.string();
  Api api(settings, std::make_shared<ReportChannel>(), desktop_);

  ChooserRun run = run_chooser([&] { return api.desktop().pick_folder(); },
                               [&](const std::string& window) { type_location(window, "inner"); });

  ASSERT_TRUE(run.ended);
  EXPECT_EQ(run.error, "");
  EXPECT_EQ(run.folder, (default_out / "inner").string());
}

// The file chooser of the cookies setting: cancelled, a typed file, its title.
TEST_F(FolderChooser, FileChooserAnswersTheChosenFile) {
  fs::create_directories(work_ / "饼干");
  const fs::path cookies = work_ / "饼干" / "cookies 100%.txt";
  std::ofstream(cookies) << "# Netscape HTTP Cookie File\n";
  std::optional<std::string> title;
  ChooserRun cancelled = run_chooser([&] { return desktop_->choose_file(work_.string()); },
                                     [&](const std::string& window) {
                                       title = run_tool({"xprop", "-id", window, "_NET_WM_NAME"});
                                       press(window, {"key", "Escape"});
                                     });
  ASSERT_TRUE(cancelled.ended);
  EXPECT_EQ(cancelled.folder, "");
  ASSERT_TRUE(title.has_value());
  EXPECT_NE(title->find("选择 cookies.txt 文件"), std::string::npos) << *title;

  ChooserRun chosen = run_chooser([&] { return desktop_->choose_file((work_ / "饼干").string()); },
                                  [&](const std::string& window) { type_location(window, "cookies 100%.txt"); });
  ASSERT_TRUE(chosen.ended);
  EXPECT_EQ(chosen.error, "");
  EXPECT_EQ(chosen.folder, cookies.string());
}

// The page's pickCookieFile goes through the same chooser.
TEST_F(FolderChooser, ApiPickCookieFileAnswersTheTypedPath) {
  const fs::path cookies = work_ / "cookies.txt";
  std::ofstream(cookies) << "# Netscape HTTP Cookie File\n";
  Api api(StartupSettings{}, std::make_shared<ReportChannel>(), desktop_);
  ChooserRun run = run_chooser([&] { return api.stored_settings().pick_cookie_file(); },
                               [&](const std::string& window) { type_location(window, cookies.string()); });
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(run.error, "");
  EXPECT_EQ(run.folder, cookies.string());
}

}  // namespace
}  // namespace velmo::testing

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new velmo::testing::DisplayEnvironment);
  return RUN_ALL_TESTS();
}
