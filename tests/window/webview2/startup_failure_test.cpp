// velmo.exe where the web view cannot start: each missing piece is the program's own
// message (here one line on stderr, by the test switch) and a non-zero exit, never a
// crash or a silent end. Wine has no WebView2 Runtime, so the real loader fails too.

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include "platform/process.hpp"
#include "platform/windows/wide_text.hpp"
#include "platform/windows/windows_test_support.hpp"
#include "window/webview2/startup_failure.hpp"

namespace velmo::ui::webview2 {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Relative paths from this test's folder, written by CMake.
fs::path program_folder() { return testing::beside_this_test(VELMO_PROGRAM_FOLDER).lexically_normal(); }
fs::path fake_loader() { return testing::beside_this_test(VELMO_FAKE_LOADER_FILE).lexically_normal(); }

void place(const fs::path& from, const fs::path& folder) {
  std::error_code ec;
  fs::create_hard_link(from, folder / from.filename(), ec);
  if (ec) fs::copy_file(from, folder / from.filename());
}

// The program and its page in a folder of their own, with `loader` as its
// WebView2Loader.dll (none when empty).
void stage_program(const fs::path& folder, const fs::path& loader) {
  place(program_folder() / L"velmo.exe", folder);
  place(program_folder() / L"ui.html", folder);
  if (!loader.empty()) {
    std::error_code ec;
    fs::create_hard_link(loader, folder / L"WebView2Loader.dll", ec);
    if (ec) fs::copy_file(loader, folder / L"WebView2Loader.dll");
  }
}

// Under wine the first window of a session starts the desktop's process, which would
// inherit the child's pipes and hold them open; the test's own window starts it first.
void start_desktop() {
  static const HWND window =
      ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
}

platform::CapturedRun run_program(const fs::path& folder) {
  start_desktop();
  ::SetEnvironmentVariableW(L"VELMO_TEST_DIALOGS_TO_STDERR", L"1");
  auto run = platform::run_captured({platform::windows::to_utf8((folder / L"velmo.exe").wstring())}, 60s, 0);
  if (const auto* failed = std::get_if<platform::ProcessError>(&run)) {
    ADD_FAILURE() << failed->message;
    return {};
  }
  return std::get<platform::CapturedRun>(run);
}

void expect_failure_told(const platform::CapturedRun& run, StartupFailure failure, long result) {
  EXPECT_EQ(run.exit_status, kStartupFailureStatus) << run.err;
  const std::string told = "velmo: " + platform::windows::to_utf8(startup_failure_text(failure, result));
  std::string one_line = told;
  for (char& c : one_line) {
    if (c == '\n') c = ' ';
  }
  EXPECT_NE(run.err.find(one_line), std::string::npos) << run.err;
}

// The view is made for a window: this one needs a display (run_with_display.sh).
TEST(StartupFailureWithDisplay, EachFailureOfTheViewEndsWithItsMessage) {
  struct Case {
    const wchar_t* how;
    long told;
  };
  const Case cases[] = {
      {L"view return 80070005", E_ACCESSDENIED},
      {L"view return 8007000E", E_OUTOFMEMORY},
      {L"view call 80004005", E_FAIL},
      {L"view call 80070578", HRESULT_FROM_WIN32(ERROR_INVALID_WINDOW_HANDLE)},
      // Success without a view is no success.
      {L"view call 0", E_FAIL},
  };
  testing::WindowsTempFolder folder;
  stage_program(folder.path(), fake_loader());
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::windows::to_utf8(c.how));
    ::SetEnvironmentVariableW(L"VELMO_FAKE_LOADER", c.how);
    expect_failure_told(run_program(folder.path()), StartupFailure::view_failed, c.told);
  }
  ::SetEnvironmentVariableW(L"VELMO_FAKE_LOADER", nullptr);
}

TEST(StartupFailure, WithoutTheRuntimeTheRealLoaderSaysTheRuntimeIsNeeded) {
  testing::WindowsTempFolder folder;
  stage_program(folder.path(), program_folder() / L"WebView2Loader.dll");
  const platform::CapturedRun run = run_program(folder.path());
  expect_failure_told(run, StartupFailure::environment_failed, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_NE(run.err.find("https://go.microsoft.com/fwlink/p/?LinkId=2124703"), std::string::npos) << run.err;
}

TEST(StartupFailure, WithoutTheLoaderTheProgramSaysSo) {
  testing::WindowsTempFolder folder;
  stage_program(folder.path(), {});
  const platform::CapturedRun run = run_program(folder.path());
  expect_failure_told(run, StartupFailure::loader_missing, 0);
  EXPECT_NE(run.err.find("WebView2Loader.dll 不在程序文件夹中"), std::string::npos) << run.err;
}

TEST(StartupFailure, EachFailureOfTheEnvironmentEndsWithItsMessage) {
  struct Case {
    const wchar_t* how;
    long told;
  };
  const Case cases[] = {
      {L"return 80070005", E_ACCESSDENIED},
      {L"return 80070002", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
      {L"return 80004005", E_FAIL},
      {L"return 8007007E", HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)},
      {L"call 80070005", E_ACCESSDENIED},
      {L"call 80070002", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
      {L"call 80004005", E_FAIL},
      // Success without an environment is no success.
      {L"call 0", E_FAIL},
  };
  testing::WindowsTempFolder folder;
  stage_program(folder.path(), fake_loader());
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::windows::to_utf8(c.how));
    ::SetEnvironmentVariableW(L"VELMO_FAKE_LOADER", c.how);
    expect_failure_told(run_program(folder.path()), StartupFailure::environment_failed, c.told);
  }
  ::SetEnvironmentVariableW(L"VELMO_FAKE_LOADER", nullptr);
}

}  // namespace
}  // namespace velmo::ui::webview2
