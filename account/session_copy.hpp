#pragma once
// A private copy of the kept session for one yt-dlp run. yt-dlp writes its cookies
// back into the --cookies file when it ends, and recreates that file with the
// default permissions if it has gone meanwhile (a logout, an expired session
// removed), so it never gets the kept file itself.
//
// Threads: any; one object is used by one owner at a time.

#include <filesystem>
#include <memory>
#include <string_view>

#include "account/stored_session.hpp"

namespace velmo::account {

class SessionCopy {
 public:
  // Writes the session into <data_folder>/account/in-use/<name>.cookies, private to
  // this user; nothing when it cannot be written or account/ or account/in-use/ is a
  // link (see platform/folder_link.hpp).
  static std::unique_ptr<SessionCopy> make(const std::filesystem::path& data_folder, const StoredSession& session,
                                           std::string_view name);
  // Removes the copy, whatever the run made of it.
  ~SessionCopy();
  SessionCopy(const SessionCopy&) = delete;
  SessionCopy& operator=(const SessionCopy&) = delete;

  const std::filesystem::path& file() const { return file_; }

 private:
  explicit SessionCopy(std::filesystem::path file) : file_(std::move(file)) {}

  std::filesystem::path file_;
};

// Removes the copies a program that ended without cleaning up has left; nothing
// when either folder is a link.
void remove_session_copies(const std::filesystem::path& data_folder);

}  // namespace velmo::account
