/*
 * Keeps one login on disk between runs. save_session writes the cookies, load_session gives them
 * back only once the file has passed its checks in turn, and log_out tells the site before it
 * deletes the file, because the request needs the cookies stored there. Reading, writing and
 * deleting share one path and one link check on its folder. Loading and logging out report a
 * failure as text, saving only as false.
 */
#include "account/stored_session.hpp"

#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/durable_file.hpp"
#include "platform/folder_link.hpp"

namespace velmo::account {
namespace {

constexpr const char* kNoSession = "尚未登录";
constexpr const char* kNotPrivate = "登录状态文件可被他人读取或不属于当前用户，已停用，请重新登录";
constexpr const char* kBroken = "登录状态文件已损坏，请重新登录";
constexpr const char* kNotDeleted = "无法删除登录状态文件";
// A session file is a few hundred bytes; a large one is not ours.
constexpr std::uintmax_t kMaxFileSize = 64 * std::uintmax_t{1024};

// A link at account/ would put the session, and its deletion, wherever it points.
bool is_in_own_folder(const std::filesystem::path& file) { return !platform::is_link(file.parent_path()); }

}  // namespace

std::filesystem::path session_file_in(const std::filesystem::path& data_folder) {
  return data_folder / "account" / "session.cookies";
}

bool save_session(const std::filesystem::path& data_folder, const std::vector<Cookie>& cookies) {
  auto text = netscape_cookies_file(cookies);
  const auto* content = std::get_if<std::string>(&text);
  const std::filesystem::path file = session_file_in(data_folder);
  return content != nullptr && is_in_own_folder(file) && platform::replace_private_file_durably(file, *content);
}

std::variant<StoredSession, LoginError> load_session(const std::filesystem::path& data_folder) {
  const std::filesystem::path file = session_file_in(data_folder);
  std::error_code error;
  // symlink_status does not follow a link, so a dangling link at this path counts as present and
  // goes on to the privacy check.
  const auto status = std::filesystem::symlink_status(file, error);
  if (error || status.type() == std::filesystem::file_type::not_found) return LoginError{kNoSession};
  if (!is_in_own_folder(file) || !platform::is_private_file_of_this_user(file)) return LoginError{kNotPrivate};
  const auto size = std::filesystem::file_size(file, error);
  // Checked before the read, so an oversized file is not pulled into memory; exactly 65536 bytes
  // still pass.
  if (error || size > kMaxFileSize) return LoginError{kBroken};
  std::ifstream in(file, std::ios::binary);
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // A file that could not be opened has failbit set without eofbit and ends here.
  if (!in && !in.eof()) return LoginError{kBroken};
  auto read = read_netscape_cookies_file(text);
  auto* cookies = std::get_if<std::vector<Cookie>>(&read);
  if (cookies == nullptr || !cookie_value(*cookies, kSessionCookie)) return LoginError{kBroken};
  return StoredSession{file, std::move(*cookies)};
}

std::variant<std::monostate, LoginError> log_out(QrLogin& client, const std::filesystem::path& data_folder) {
  // Stays a success when load_session finds nothing usable: the site is then not asked, and a
  // broken file is still deleted below.
  std::variant<std::monostate, LoginError> told = std::monostate{};
  auto session = load_session(data_folder);
  if (auto* stored = std::get_if<StoredSession>(&session)) told = client.logout(stored->cookies);
  const std::filesystem::path file = session_file_in(data_folder);
  if (!is_in_own_folder(file)) return LoginError{kNotDeleted};
  std::error_code error;
  // A file that is already missing sets no error, so logging out twice succeeds.
  std::filesystem::remove(file, error);
  if (error) return LoginError{kNotDeleted};
  return told;
}

}  // namespace velmo::account
