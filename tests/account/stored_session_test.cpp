// The session file: written for its user alone, read back, and refused when it is
// broken or holds no session.

#include "account/stored_session.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/durable_file.hpp"
#include "support/temp_folder.hpp"

namespace velmo::account {
namespace {

// The two cookies differ in their HttpOnly and Secure flags, so comparing the loaded list with
// this one covers both values of each. Having two also lets a later save of only the first show
// that nothing of the old file is merged in.
const std::vector<Cookie> kSession{{"SESSDATA", "s%2C1", ".bilibili.com", "/", 1812967329, true, true},
                                   {"bili_jct", "csrf", ".bilibili.com", "/", 1812967329, false, false}};

TEST(StoredSession, ASavedSessionIsPrivateAndLoadsBack) {
  testing::TempFolder data;
  ASSERT_TRUE(save_session(data.path(), kSession));
  const auto file = session_file_in(data.path());
  EXPECT_TRUE(platform::is_private_file_of_this_user(file));
  auto loaded = load_session(data.path());
  // The streamed message is evaluated only when the assertion fails, so std::get<LoginError> does
  // not throw on a good load.
  ASSERT_TRUE(std::holds_alternative<StoredSession>(loaded)) << std::get<LoginError>(loaded).message;
  EXPECT_EQ(std::get<StoredSession>(loaded).file, file);
  EXPECT_EQ(std::get<StoredSession>(loaded).cookies, kSession);
  // A second login replaces the first whole.
  ASSERT_TRUE(save_session(data.path(), {kSession[0]}));
  EXPECT_EQ(std::get<StoredSession>(load_session(data.path())).cookies, std::vector<Cookie>{kSession[0]});
}

TEST(StoredSession, NoFileABrokenOneOrOneWithoutTheSessionIsRefused) {
  testing::TempFolder data;
  // This must run before the loop below, while the folder still holds no session file.
  EXPECT_TRUE(std::holds_alternative<LoginError>(load_session(data.path())));
  const auto file = session_file_in(data.path());
  const std::string contents[] = {
      "not a cookies file\n", "# Netscape HTTP Cookie File\n.bilibili.com\tTRUE\t/\n",
      "# Netscape HTTP Cookie File\n.bilibili.com\tTRUE\t/\tFALSE\t0\tbili_jct\tcsrf\n",  // no SESSDATA
  };
  for (const auto& content : contents) {
    // Written directly, since save_session takes cookies and not raw text, and privately, so that
    // the refusal comes from the content and not from the file's mode.
    ASSERT_TRUE(platform::replace_private_file_durably(file, content));
    auto loaded = load_session(data.path());
    ASSERT_TRUE(std::holds_alternative<LoginError>(loaded)) << content;
    EXPECT_FALSE(std::get<LoginError>(loaded).message.empty());
  }
}

TEST(StoredSession, AHostileCookieIsNeverSaved) {
  testing::TempFolder data;
  // The line feed would split the cookie's line in two, so the save has to fail before anything
  // reaches the disk.
  EXPECT_FALSE(save_session(data.path(), {{"SESSDATA", "a\nb", ".bilibili.com", "/", 0, false, false}}));
  EXPECT_FALSE(std::filesystem::exists(session_file_in(data.path())));
}

TEST(StoredSession, AFileOpenToOthersIsNotPrivate) {
  testing::TempFolder data;
  const auto open = data / "open.cookies";
  ASSERT_TRUE(platform::replace_file_durably(open, "x"));
  // The mode is set to 0644 outright, so the check does not depend on the umask.
  std::filesystem::permissions(open, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                         std::filesystem::perms::group_read | std::filesystem::perms::others_read);
  EXPECT_FALSE(platform::is_private_file_of_this_user(open));
  EXPECT_FALSE(platform::is_private_file_of_this_user(data / "missing"));
  EXPECT_FALSE(platform::is_private_file_of_this_user(data.path()));  // a folder
  // Replacing an open file privately leaves it private.
  ASSERT_TRUE(platform::replace_private_file_durably(open, "y"));
  // The 0644 of the replaced file must not carry over to the new one.
  EXPECT_TRUE(platform::is_private_file_of_this_user(open));
}

}  // namespace
}  // namespace velmo::account
