#include "account/session_copy.hpp"

#include <string>
#include <system_error>
#include <utility>
#include <variant>

#include "account/session_cookies.hpp"
#include "platform/durable_file.hpp"

namespace velmo::account {
namespace {

std::filesystem::path copies_folder(const std::filesystem::path& data_folder) {
  return session_file_in(data_folder).parent_path() / "in-use";
}

}  // namespace

std::unique_ptr<SessionCopy> SessionCopy::make(const std::filesystem::path& data_folder, const StoredSession& session,
                                               std::string_view name) {
  auto text = netscape_cookies_file(session.cookies);
  const auto* content = std::get_if<std::string>(&text);
  std::filesystem::path file = copies_folder(data_folder) / (std::string(name) + ".cookies");
  if (content == nullptr || !platform::replace_private_file_durably(file, *content)) return nullptr;
  return std::unique_ptr<SessionCopy>(new SessionCopy(std::move(file)));
}

SessionCopy::~SessionCopy() {
  std::error_code ignored;
  std::filesystem::remove(file_, ignored);
}

void remove_session_copies(const std::filesystem::path& data_folder) {
  std::error_code ignored;
  std::filesystem::remove_all(copies_folder(data_folder), ignored);
}

}  // namespace velmo::account
