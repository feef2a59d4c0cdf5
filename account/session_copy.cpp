/*
 * Gives a run its own short-lived cookies file and takes it away again. SessionCopy::make writes
 * the session's cookies as text into the in-use folder, the destructor removes that one file, and
 * remove_session_copies clears the whole folder, so it must not run while a copy is in use.
 * Writing and clearing both check for links first.
 */
#include "account/session_copy.hpp"

#include <string>
#include <system_error>
#include <utility>
#include <variant>

#include "account/session_cookies.hpp"
#include "platform/durable_file.hpp"
#include "platform/folder_link.hpp"

namespace velmo::account {
namespace {

std::filesystem::path copies_folder(const std::filesystem::path& data_folder) {
  return session_file_in(data_folder).parent_path() / "in-use";
}

// A link at account/ or account/in-use/ would take the copies, and their removal,
// wherever it points.
bool is_own_copies_folder(const std::filesystem::path& folder) {
  return !platform::is_link(folder.parent_path()) && !platform::is_link(folder);
}

}  // namespace

std::unique_ptr<SessionCopy> SessionCopy::make(const std::filesystem::path& data_folder, const StoredSession& session,
                                               std::string_view name) {
  auto text = netscape_cookies_file(session.cookies);
  const auto* content = std::get_if<std::string>(&text);
  const std::filesystem::path folder = copies_folder(data_folder);
  std::filesystem::path file = folder / (std::string(name) + ".cookies");
  // The checks stop at the first failure, so nothing is written through a link. Two live copies
  // with the same name would share one file, and the first to go would remove it.
  if (content == nullptr || !is_own_copies_folder(folder) || !platform::replace_private_file_durably(file, *content)) {
    return nullptr;
  }
  return std::unique_ptr<SessionCopy>(new SessionCopy(std::move(file)));
}

SessionCopy::~SessionCopy() {
  // The error_code overload keeps a failed removal from throwing out of a destructor.
  std::error_code ignored;
  std::filesystem::remove(file_, ignored);
}

void remove_session_copies(const std::filesystem::path& data_folder) {
  const std::filesystem::path folder = copies_folder(data_folder);
  if (!is_own_copies_folder(folder)) return;
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

}  // namespace velmo::account
