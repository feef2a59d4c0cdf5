#pragma once
// The session kept between runs: a Netscape cookies file in the data folder, which
// only its user may read, handed to yt-dlp with --cookies. A file that is not
// private to this user, lies in an account/ folder that is a link, is broken or holds
// no session is never used.

#include <filesystem>
#include <optional>
#include <variant>
#include <vector>

#include "account/qr_login.hpp"
#include "account/session_cookies.hpp"

namespace velmo::account {

// <data_folder>/account/session.cookies
std::filesystem::path session_file_in(const std::filesystem::path& data_folder);

struct StoredSession {
  std::filesystem::path file;  // what yt-dlp gets
  std::vector<Cookie> cookies;
};

// Writes the session durably as a file private to this user; false when it could not.
bool save_session(const std::filesystem::path& data_folder, const std::vector<Cookie>& cookies);

// The session, or why it cannot be used: missing, not private to this user, broken
// or without the session cookie.
std::variant<StoredSession, LoginError> load_session(const std::filesystem::path& data_folder);

// Tells the site the session ends, then deletes the file whatever the site
// answered. The site's refusal, or a network error, is the answer; the file is gone
// either way (false from the deletion is an error too).
std::variant<std::monostate, LoginError> log_out(QrLogin& client, const std::filesystem::path& data_folder);

}  // namespace velmo::account
