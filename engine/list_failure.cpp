#include "engine/list_failure.hpp"

#include <string_view>

#include "engine/probe_error.hpp"

namespace velmo {
namespace {

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// yt-dlp's last error says it does not know the link: its generic extractor's
// "Unsupported URL", or any other error of the generic extractor, which only a release
// without the site's extractor for it falls back to.
bool unknown_to_ytdlp(std::string_view shown) {
  return shown.starts_with("ERROR: Unsupported URL") || shown.starts_with("ERROR: [generic]");
}

}  // namespace

ListFailure list_failure(ListKind kind, const std::string& err, const std::string& out) {
  const std::string shown = probe_error_text(err, out);
  const std::string name(list_kind_name(kind));
  if (unknown_to_ytdlp(shown)) return newer_ytdlp_failure(kind);
  // yt-dlp's words for a login it needs ("… You need to login …", "… Use
  // --cookies-from-browser or --cookies for the authentication …").
  if (contains(shown, "need to log") || contains(shown, "for the authentication"))
    return {ListFailureKind::needs_login, "需要登录：" + name + "只有登录后才能列出"};
  return {ListFailureKind::other, shown};
}

ListFailure newer_ytdlp_failure(ListKind kind) {
  return {ListFailureKind::needs_newer_ytdlp,
          "需要新版 yt-dlp：当前的 yt-dlp 还不认识这种列表（" + std::string(list_kind_name(kind)) + "）"};
}

ListFailure post_failure(const std::string& err, const std::string& out, bool succeeded) {
  if (succeeded) return {ListFailureKind::empty, "这条动态里没有视频"};
  const std::string shown = probe_error_text(err, out);
  if (unknown_to_ytdlp(shown))
    return {ListFailureKind::needs_newer_ytdlp, "需要新版 yt-dlp：当前的 yt-dlp 还不认识这种链接（动态）"};
  return {ListFailureKind::other, shown};
}

ListFailure empty_list_failure(ListKind kind) {
  return {ListFailureKind::empty, "这个" + std::string(list_kind_name(kind)) + "里没有视频"};
}

}  // namespace velmo
