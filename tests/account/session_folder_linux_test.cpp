// The account's folders in the data folder: a link at account/ or account/in-use/
// is refused, so no session, copy or removal ever lands where the link points.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <variant>

#include "account/session_copy.hpp"
#include "account/stored_session.hpp"
#include "support/temp_folder.hpp"

namespace velmo::account {
namespace {

namespace fs = std::filesystem;

const std::vector<Cookie> kSession{{"SESSDATA", "s", ".bilibili.com", "/", 0, false, false}};

std::size_t entries_in(const fs::path& folder) {
  std::size_t count = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    static_cast<void>(entry);
    ++count;
  }
  return count;
}

StoredSession session_in(const fs::path& data) {
  auto loaded = load_session(data);
  EXPECT_TRUE(std::holds_alternative<StoredSession>(loaded));
  return std::get<StoredSession>(loaded);
}

TEST(SessionFolderLinux, RealFoldersTakeTheCopyUntilItEnds) {
  testing::TempFolder data;
  ASSERT_TRUE(save_session(data.path(), kSession));
  auto copy = SessionCopy::make(data.path(), session_in(data.path()), "download-1");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->file(), data / "account" / "in-use" / "download-1.cookies");
  EXPECT_TRUE(fs::is_regular_file(copy->file()));
  copy.reset();
  EXPECT_FALSE(fs::exists(data / "account" / "in-use" / "download-1.cookies"));
}

TEST(SessionFolderLinux, ALinkedInUseFolderTakesNoCopyAndLosesNothing) {
  testing::TempFolder data;
  testing::TempFolder elsewhere;
  ASSERT_TRUE(save_session(data.path(), kSession));
  std::ofstream(elsewhere / "left.cookies", std::ios::binary) << "someone's";
  // To a folder there is, and to one the copy's write would have made.
  for (const fs::path& points_to : {elsewhere.path(), elsewhere / "made"}) {
    fs::remove(data / "account" / "in-use");
    fs::create_directory_symlink(points_to, data / "account" / "in-use");
    EXPECT_EQ(SessionCopy::make(data.path(), session_in(data.path()), "download-1"), nullptr) << points_to;
    remove_session_copies(data.path());
    EXPECT_TRUE(fs::is_symlink(data / "account" / "in-use"));
  }
  EXPECT_EQ(entries_in(elsewhere.path()), 1u);
  EXPECT_TRUE(fs::exists(elsewhere / "left.cookies"));
}

TEST(SessionFolderLinux, ALinkedAccountFolderIsRefusedForEveryUse) {
  testing::TempFolder data;
  testing::TempFolder elsewhere;
  // The session as it stood before the link: private, whole, readable through it.
  ASSERT_TRUE(save_session(elsewhere.path(), kSession));
  fs::create_directory_symlink(elsewhere / "account", data / "account");
  const std::size_t before = entries_in(elsewhere.path());

  EXPECT_FALSE(save_session(data.path(), kSession));
  const auto loaded = load_session(data.path());
  ASSERT_TRUE(std::holds_alternative<LoginError>(loaded));
  EXPECT_EQ(std::get<LoginError>(loaded).message, "登录状态文件可被他人读取或不属于当前用户，已停用，请重新登录");
  EXPECT_EQ(SessionCopy::make(data.path(), StoredSession{session_file_in(data.path()), kSession}, "download-1"),
            nullptr);
  fs::create_directory(elsewhere / "account" / "in-use");
  std::ofstream(elsewhere / "account" / "in-use" / "download-9.cookies", std::ios::binary) << "x";
  remove_session_copies(data.path());
  // No session is read through the link, so the site is never asked and nothing goes.
  QrLogin client;
  EXPECT_TRUE(std::holds_alternative<LoginError>(log_out(client, data.path())));

  EXPECT_EQ(entries_in(elsewhere.path()), before + 2);
  EXPECT_TRUE(fs::exists(elsewhere / "account" / "session.cookies"));
  EXPECT_TRUE(fs::exists(elsewhere / "account" / "in-use" / "download-9.cookies"));
}

}  // namespace
}  // namespace velmo::account
