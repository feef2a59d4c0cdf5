// The session file on Linux: a file that is open to others, another user's or a
// link is refused before yt-dlp could ever get it.

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "account/stored_session.hpp"
#include "platform/durable_file.hpp"
#include "support/temp_folder.hpp"

namespace velmo::account {
namespace {

const std::vector<Cookie> kSession{{"SESSDATA", "s", ".bilibili.com", "/", 0, false, false}};

mode_t mode_of(const std::filesystem::path& file) {
  struct stat facts {};
  return ::lstat(file.c_str(), &facts) == 0 ? facts.st_mode & 07777 : 07777;
}

TEST(StoredSessionLinux, TheFileIs0600WhateverTheUmaskAndTheOldFile) {
  testing::TempFolder data;
  const mode_t old_mask = ::umask(0);
  const bool saved = save_session(data.path(), kSession);
  ::umask(old_mask);
  ASSERT_TRUE(saved);
  const auto file = session_file_in(data.path());
  EXPECT_EQ(mode_of(file), 0600u);
  ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
  ASSERT_TRUE(save_session(data.path(), kSession));
  EXPECT_EQ(mode_of(file), 0600u);
}

TEST(StoredSessionLinux, AnOpenALinkedOrAForeignFileIsRefused) {
  testing::TempFolder data;
  ASSERT_TRUE(save_session(data.path(), kSession));
  const auto file = session_file_in(data.path());
  ASSERT_TRUE(std::holds_alternative<StoredSession>(load_session(data.path())));

  for (const mode_t open : {0644u, 0640u, 0604u, 0620u, 0602u}) {
    ASSERT_EQ(::chmod(file.c_str(), open), 0);
    EXPECT_TRUE(std::holds_alternative<LoginError>(load_session(data.path()))) << std::oct << open;
  }
  ASSERT_EQ(::chmod(file.c_str(), 0600), 0);

  // A link to a private file is still a link: whoever made it chose what yt-dlp reads.
  const auto target = data / "elsewhere.cookies";
  std::filesystem::rename(file, target);
  std::filesystem::create_symlink(target, file);
  EXPECT_FALSE(platform::is_private_file_of_this_user(file));
  EXPECT_TRUE(std::holds_alternative<LoginError>(load_session(data.path())));
  std::filesystem::remove(file);
  std::filesystem::rename(target, file);

  if (::geteuid() != 0) GTEST_SKIP() << "only root can give the file to another user";
  const passwd* nobody = ::getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  ASSERT_EQ(::chown(file.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  EXPECT_FALSE(platform::is_private_file_of_this_user(file));
  EXPECT_TRUE(std::holds_alternative<LoginError>(load_session(data.path())));
}

}  // namespace
}  // namespace velmo::account
