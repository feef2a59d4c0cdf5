// The folder chooser where no dialog can be shown. This process never opens a display,
// whatever DISPLAY says; its main thread plays the UI thread.

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <thread>

#include "ui_loop.hpp"
#include "window/desktop_services.hpp"
#include "window/dispatch.hpp"

namespace velmo::testing {
namespace {

// What choose_folder did: the folder it answered, or the message it threw.
struct ChooserResult {
  std::string folder;
  std::string error;
};

ChooserResult call_chooser(Desktop& desktop) {
  try {
    return {desktop.choose_folder("/tmp"), ""};
  } catch (const std::runtime_error& error) {
    return {"", error.what()};
  }
}

TEST(FolderChooserWithoutDisplay, ThrowsInsteadOfBlocking) {
  auto desktop = make_desktop();
  auto result = std::async(std::launch::async, [&] { return call_chooser(*desktop); });

  ASSERT_TRUE(run_ui_loop_until([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                                std::chrono::seconds(10)));
  ChooserResult got = result.get();
  EXPECT_EQ(got.folder, "");
  EXPECT_EQ(got.error, "无法显示文件夹选择窗口：没有可用的图形显示");
}

// Waiting on the UI thread for a dialog that needs the UI thread would never end.
TEST(FolderChooserOnUiThread, ThrowsInsteadOfDeadlocking) {
  auto desktop = make_desktop();
  std::promise<ChooserResult> answer;
  auto result = answer.get_future();
  ui::dispatch([&] { answer.set_value(call_chooser(*desktop)); });

  ASSERT_TRUE(run_ui_loop_until([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                                std::chrono::seconds(10)));
  ChooserResult got = result.get();
  EXPECT_EQ(got.folder, "");
  EXPECT_EQ(got.error, "the folder chooser cannot be waited for on the UI thread");
}

}  // namespace
}  // namespace velmo::testing
