/*
 * Recognises links and bare ids of the site and rewrites each to one normalised link with its
 * kind. classify_link cleans the input, tries it as a bare id, then has split_link cut it into
 * host, path and query and walks the rule table in order. apply matches a rule's host, path and
 * query condition, collects captures from the path and fills the link template with them. The
 * parts are views into the caller's text, while the result owns its strings. The tables are
 * constant, so calls share no changing state.
 */
#include "engine/site_link.hpp"

#include <vector>

#include "text/hex.hpp"
#include "text/unicode_text.hpp"

namespace velmo {
namespace {

// Host groups, names separated by a blank; "*.x" stands for any host under x.
constexpr std::string_view kWatchHosts = "bilibili.com www.bilibili.com m.bilibili.com";
constexpr std::string_view kMobileHost = "m.bilibili.com";
constexpr std::string_view kSpaceHost = "space.bilibili.com";
constexpr std::string_view kPlayerHost = "player.bilibili.com";
constexpr std::string_view kLiveHost = "live.bilibili.com";
constexpr std::string_view kDynamicHost = "t.bilibili.com";
constexpr std::string_view kSearchHost = "search.bilibili.com";
constexpr std::string_view kShortHosts = "b23.tv www.b23.tv bili2233.cn www.bili2233.cn";
constexpr std::string_view kInternationalHosts = "bilibili.tv www.bilibili.tv biliintl.com www.biliintl.com";
// Must cover every host named in the groups above: split_link turns away a host outside this group
// before a rule is tried.
constexpr std::string_view kSiteHosts =
    "bilibili.com *.bilibili.com b23.tv www.b23.tv bili2233.cn www.bili2233.cn "
    "bilibili.tv www.bilibili.tv biliintl.com www.biliintl.com";

constexpr std::string_view kLiveRefusal = "暂不支持直播间，请粘贴视频或列表的链接";
constexpr std::string_view kSearchRefusal = "搜索页不能下载，请打开其中的视频后粘贴它的链接";
constexpr std::string_view kCategoryRefusal = "分区页不能下载，请打开其中的视频后粘贴它的链接";
constexpr std::string_view kArticleRefusal = "专栏文章不是视频，无法下载";
constexpr std::string_view kInternationalRefusal = "国际版（bilibili.tv）暂不支持";
constexpr std::string_view kNoVideoRefusal = "这个页面里没有可下载的视频";
// {1} is the segment the path pattern captured, so "video/xyz" gives a message ending in "xyz".
constexpr std::string_view kUnknownIdRefusal = "无法识别的视频标识: {1}";

// Query parameters that only say where a link was shared from or who shared it; a
// watch page's link is handed on without them.
constexpr std::string_view kTrackingParameters[] = {
    "spm_id_from", "spm",       "vd_source",   "share_source",  "share_medium", "share_plat", "share_session_id",
    "share_from",  "share_tag", "share_times", "share_type",    "buvid",        "unique_k",   "from_spmid",
    "from",        "seid",      "timestamp",   "mid",           "is_story_h5",  "up_id",      "plat_id",
    "bbid",        "ts",        "msource",     "bsource",       "h5_buvid",     "launch_id",  "session_id",
    "trackid",     "track_id",  "refer_from",  "search_source",
};

// Which query the normalised link keeps.
enum class Query {
  none,     // nothing: the link is built from ids
  content,  // the given one without tracking parameters
  page,     // the embed player's page=P as p=P, when P is not 1
};

// One accepted form. `path` is matched segment by segment: a literal, or a literal
// prefix and one of {id} (a decimal id), {video} (a BV or av id), {code} (letters and
// digits), {any} (any segment); "**" matches whatever is left. `when` tests the query:
// "name=value", "!name" (absent) or nothing. `link` and `refusal` are templates:
// {1}, {2}… are the path's captures in order, {host} the host, {self} the link as
// given (https, tracking parameters dropped; `query` then does not apply), any other {name} the value of the
// query's `name` (bvid a BV id, anything else a decimal id); the rule does not apply
// when one is missing.
struct Rule {
  // A space-separated group that host_in searches; one name alone is a group of one.
  std::string_view hosts;
  // No slash at the front or end, because match_path cuts the pattern at each slash and compares
  // the pieces with LinkParts::path.
  std::string_view path;
  std::string_view when;
  LinkKind kind;
  std::string_view link;
  Query query;
  // Filled in like `link`; empty for a form that is accepted.
  std::string_view refusal;
};

// apply compares a rule's link with this to leave out append_query, as self_link has already added
// the query and a second pass would repeat it.
constexpr std::string_view kSelf = "{self}";

// The one table of accepted forms; the first rule that applies wins.
const Rule kRules[] = {
    // One video.
    {kWatchHosts, "video/{video}", "", LinkKind::video, "https://www.bilibili.com/video/{1}", Query::content, ""},
    {kWatchHosts, "video/{any}", "", LinkKind::not_downloadable, kSelf, Query::none, kUnknownIdRefusal},
    {kWatchHosts, "festival/{any}", "", LinkKind::video, "https://www.bilibili.com/video/{bvid}", Query::none, ""},
    {kPlayerHost, "player.html", "", LinkKind::video, "https://www.bilibili.com/video/av{aid}", Query::page, ""},
    {kPlayerHost, "player.html", "", LinkKind::video, "https://www.bilibili.com/video/{bvid}", Query::page, ""},
    {kWatchHosts, "bangumi/play/ep{id}", "", LinkKind::bangumi_episode, "https://www.bilibili.com/bangumi/play/ep{1}",
     Query::content, ""},
    {kWatchHosts, "cheese/play/ep{id}", "", LinkKind::course_episode, "https://www.bilibili.com/cheese/play/ep{1}",
     Query::content, ""},
    {kWatchHosts, "audio/au{id}", "", LinkKind::audio, "https://www.bilibili.com/audio/au{1}", Query::content, ""},
    // Several videos.
    {kWatchHosts, "bangumi/play/ss{id}", "", LinkKind::bangumi_season, "https://www.bilibili.com/bangumi/play/ss{1}",
     Query::content, ""},
    {kWatchHosts, "bangumi/media/md{id}", "", LinkKind::bangumi_season, "https://www.bilibili.com/bangumi/media/md{1}",
     Query::content, ""},
    {kWatchHosts, "cheese/play/ss{id}", "", LinkKind::course_season, "https://www.bilibili.com/cheese/play/ss{1}",
     Query::content, ""},
    {kWatchHosts, "audio/am{id}", "", LinkKind::audio_album, "https://www.bilibili.com/audio/am{1}", Query::content,
     ""},
    {kSpaceHost, "{id}", "", LinkKind::uploads, "https://space.bilibili.com/{1}/video", Query::none, ""},
    {kSpaceHost, "{id}/video", "", LinkKind::uploads, "https://space.bilibili.com/{1}/video", Query::none, ""},
    {kSpaceHost, "{id}/upload/video", "", LinkKind::uploads, "https://space.bilibili.com/{1}/video", Query::none, ""},
    {kSpaceHost, "{id}/audio", "", LinkKind::uploader_audio, "https://space.bilibili.com/{1}/audio", Query::none, ""},
    {kSpaceHost, "{id}/upload/audio", "", LinkKind::uploader_audio, "https://space.bilibili.com/{1}/audio", Query::none,
     ""},
    {kSpaceHost, "{id}/channel/collectiondetail", "", LinkKind::collection,
     "https://space.bilibili.com/{1}/channel/collectiondetail?sid={sid}", Query::none, ""},
    {kSpaceHost, "{id}/channel/seriesdetail", "", LinkKind::series,
     "https://space.bilibili.com/{1}/lists/{sid}?type=series", Query::none, ""},
    {kSpaceHost, "{id}/lists/{id}", "!type", LinkKind::collection,
     "https://space.bilibili.com/{1}/channel/collectiondetail?sid={2}", Query::none, ""},
    {kSpaceHost, "{id}/lists/{id}", "type=season", LinkKind::collection,
     "https://space.bilibili.com/{1}/channel/collectiondetail?sid={2}", Query::none, ""},
    {kSpaceHost, "{id}/lists/{id}", "type=series", LinkKind::series,
     "https://space.bilibili.com/{1}/lists/{2}?type=series", Query::none, ""},
    {kSpaceHost, "{id}/favlist", "", LinkKind::favorites, "https://www.bilibili.com/medialist/detail/ml{fid}",
     Query::none, ""},
    {kWatchHosts, "medialist/detail/ml{id}", "", LinkKind::favorites, "https://www.bilibili.com/medialist/detail/ml{1}",
     Query::none, ""},
    {kWatchHosts, "watchlater", "", LinkKind::watch_later, "https://www.bilibili.com/watchlater/#/list", Query::none,
     ""},
    {kWatchHosts, "list/ml{id}", "", LinkKind::play_page, "https://www.bilibili.com/list/ml{1}", Query::content, ""},
    {kWatchHosts, "list/watchlater", "", LinkKind::play_page, "https://www.bilibili.com/list/watchlater",
     Query::content, ""},
    {kWatchHosts, "list/{id}", "", LinkKind::play_page, "https://www.bilibili.com/list/{1}", Query::content, ""},
    {kWatchHosts, "medialist/play/ml{id}", "", LinkKind::play_page, "https://www.bilibili.com/list/ml{1}",
     Query::content, ""},
    {kWatchHosts, "medialist/play/watchlater", "", LinkKind::play_page, "https://www.bilibili.com/list/watchlater",
     Query::content, ""},
    // The site sends an uploader's series from the old play page to the new one.
    {kWatchHosts, "medialist/play/{id}", "business=space_series", LinkKind::play_page,
     "https://www.bilibili.com/list/{1}?sid={business_id}", Query::none, ""},
    {kWatchHosts, "medialist/play/{id}", "", LinkKind::play_page, "https://www.bilibili.com/list/{1}", Query::content,
     ""},
    // Posts, live rooms, short links.
    {kWatchHosts, "opus/{id}", "", LinkKind::dynamic_post, "https://www.bilibili.com/opus/{1}", Query::none, ""},
    {kMobileHost, "dynamic/{id}", "", LinkKind::dynamic_post, "https://www.bilibili.com/opus/{1}", Query::none, ""},
    {kDynamicHost, "{id}", "", LinkKind::dynamic_post, "https://www.bilibili.com/opus/{1}", Query::none, ""},
    {kLiveHost, "{id}", "", LinkKind::live_room, "https://live.bilibili.com/{1}", Query::none, kLiveRefusal},
    {kLiveHost, "blanc/{id}", "", LinkKind::live_room, "https://live.bilibili.com/{1}", Query::none, kLiveRefusal},
    {kLiveHost, "h5/{id}", "", LinkKind::live_room, "https://live.bilibili.com/{1}", Query::none, kLiveRefusal},
    {kShortHosts, "{code}", "", LinkKind::short_link, "https://{host}/{1}", Query::content, ""},
    // The rest of the site.
    {kSearchHost, "**", "", LinkKind::not_downloadable, kSelf, Query::none, kSearchRefusal},
    {kWatchHosts, "v/**", "", LinkKind::not_downloadable, kSelf, Query::none, kCategoryRefusal},
    {kWatchHosts, "read/**", "", LinkKind::not_downloadable, kSelf, Query::none, kArticleRefusal},
    {kInternationalHosts, "**", "", LinkKind::not_downloadable, kSelf, Query::none, kInternationalRefusal},
    {kSiteHosts, "**", "", LinkKind::not_downloadable, kSelf, Query::none, kNoVideoRefusal},
};

// A bare id: the prefix in lower or upper case, then a decimal id. Only an av id may
// start with 0 (as resolve_link reads it); the site's other ids never do, which keeps a
// title's "EP01" from passing for an episode.
struct IdForm {
  // Must be two characters long, since bare_id compares it with the first two of the input. Mixed
  // case such as "Ep12" matches neither this nor the upper-case form.
  std::string_view prefix;
  std::string_view upper_prefix;
  LinkKind kind;
  std::string_view link;  // the id is appended
};

const IdForm kIdForms[] = {
    {"av", "AV", LinkKind::video, "https://www.bilibili.com/video/av"},
    {"ep", "EP", LinkKind::bangumi_episode, "https://www.bilibili.com/bangumi/play/ep"},
    {"ss", "SS", LinkKind::bangumi_season, "https://www.bilibili.com/bangumi/play/ss"},
    {"md", "MD", LinkKind::bangumi_season, "https://www.bilibili.com/bangumi/media/md"},
    {"au", "AU", LinkKind::audio, "https://www.bilibili.com/audio/au"},
    {"am", "AM", LinkKind::audio_album, "https://www.bilibili.com/audio/am"},
};

// The longest id the site uses fits a signed 64-bit number.
constexpr std::size_t kLongestId = 19;
// "BV" and the ten letters or digits after it.
constexpr std::size_t kBvLength = 12;

struct QueryPair {
  std::string_view name;
  // For "p=2" the name is "p" and this is "p=2"; for a lone "p" both are "p", which query_value
  // tells apart by length.
  std::string_view text;  // name=value as given
};

// The views point into the text given to classify_link and must not outlive it; only the host is a
// copy, because it is lower-cased.
struct LinkParts {
  std::string host;  // lower-case
  std::vector<std::string_view> path;
  std::vector<QueryPair> query;
};

// Takes off every repeat at both ends, and the two ends need not match: a quote at the front alone
// goes too.
std::string_view strip_char(std::string_view s, char c) {
  while (!s.empty() && s.front() == c) s.remove_prefix(1);
  while (!s.empty() && s.back() == c) s.remove_suffix(1);
  return s;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alnum(char c) { return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// One to nineteen digits. The text is not converted to a number, so leading zeros pass here and
// stay in the link; bare_id has its own check for them.
bool is_id(std::string_view s) {
  if (s.empty() || s.size() > kLongestId) return false;
  for (char c : s)
    if (!is_digit(c)) return false;
  return true;
}

bool is_code(std::string_view s) {
  if (s.empty() || s.size() > 64) return false;
  for (char c : s)
    if (!is_alnum(c)) return false;
  return true;
}

// The prefix counts only in upper case, and the rest keeps its case, since letters of either case
// are part of the id.
bool is_bv_id(std::string_view s) { return s.size() == kBvLength && s.starts_with("BV") && is_code(s.substr(2)); }

std::string ascii_lower(std::string_view s) {
  std::string lower(s);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

// "BV…" as written, "av…"/"AV…" as "av…"; empty when `s` is neither.
std::string video_id(std::string_view s) {
  if (is_bv_id(s)) return std::string(s);
  if ((s.starts_with("av") || s.starts_with("AV")) && is_id(s.substr(2))) return "av" + std::string(s.substr(2));
  return {};
}

// Expects a lower-case host. For "*.bilibili.com" the host must end with ".bilibili.com" and be
// longer than those 13 characters: "t.bilibili.com" matches, while "bilibili.com" and
// "notbilibili.com" do not. That is why a group that wants the bare domain lists it separately.
bool host_in(std::string_view hosts, std::string_view host) {
  while (!hosts.empty()) {
    const std::size_t end = hosts.find(' ');
    const std::string_view name = hosts.substr(0, end);
    if (name == host || (name.starts_with("*.") && host.size() > name.size() - 1 && host.ends_with(name.substr(1))))
      return true;
    hosts = end == std::string_view::npos ? std::string_view{} : hosts.substr(end + 1);
  }
  return false;
}

// Without ':' and '@' here, a host with a port or a user name makes split_link give up on the
// link.
bool is_host_char(char c) { return (c >= 'a' && c <= 'z') || is_digit(c) || c == '.' || c == '-'; }

// Printable ASCII without blanks up to the query; printable text without blanks after.
bool is_clean(std::string_view s) {
  // Text whose length changes in decoding is refused before next_code_point walks it below.
  if (text::decode_utf8_lossy(s).size() != s.size()) return false;
  const std::size_t query_at = s.find_first_of("?#");
  // With no '?' or '#', query_at is npos and the whole text is held to ASCII. A byte of a
  // non-ASCII character fails one of the two comparisons whether char is signed or not.
  for (std::size_t i = 0; i < s.size() && i < query_at; ++i)
    if (s[i] <= ' ' || s[i] > '~') return false;
  std::size_t pos = query_at == std::string_view::npos ? s.size() : query_at;
  while (pos < s.size()) {
    const char32_t cp = text::next_code_point(s, pos);
    if (cp == U' ' || text::is_space(cp) || !text::is_printable(cp)) return false;
  }
  return true;
}

// Gives nothing for a scheme other than http and https, a host outside the site, or an empty
// segment inside the path. A link without a scheme is read as starting with its host.
std::optional<LinkParts> split_link(std::string_view link) {
  const std::string head = ascii_lower(link.substr(0, 8));
  if (head.starts_with("https://"))
    link.remove_prefix(8);
  else if (head.starts_with("http://"))
    link.remove_prefix(7);
  else if (link.find("://") != std::string_view::npos)
    return std::nullopt;
  else if (link.starts_with("//"))  // as an embed code writes the player's link
    link.remove_prefix(2);
  // The fragment goes first, so a '?' or '/' inside it is not taken for the query or path:
  // "watchlater/#/list" is read as "watchlater/".
  link = link.substr(0, link.find('#'));
  // A query may follow the host directly, as in "host?x=1", so '?' ends the host as well as '/'.
  const std::size_t authority_end = link.find_first_of("/?");
  LinkParts parts;
  parts.host = ascii_lower(link.substr(0, authority_end));
  if (parts.host.empty()) return std::nullopt;
  for (char c : parts.host)
    if (!is_host_char(c)) return std::nullopt;
  if (!host_in(kSiteHosts, parts.host)) return std::nullopt;
  // A host alone has an empty path, which only a "**" pattern matches.
  if (authority_end == std::string_view::npos) return parts;
  link.remove_prefix(authority_end);
  const std::size_t query_at = link.find('?');
  std::string_view query = query_at == std::string_view::npos ? std::string_view{} : link.substr(query_at + 1);
  while (!query.empty()) {
    const std::size_t end = query.find('&');
    const std::string_view pair = query.substr(0, end);
    // Doubled or trailing '&' leaves empty pairs, which are dropped. The name ends at the first
    // '=', so a value may hold more of them.
    if (!pair.empty()) parts.query.push_back({pair.substr(0, pair.find('=')), pair});
    query = end == std::string_view::npos ? std::string_view{} : query.substr(end + 1);
  }
  std::string_view path = link.substr(0, query_at);
  // One trailing slash is forgiven, so "/video/x/" and "/video/x" give the same segments; a second
  // one leaves an empty segment and the link is refused.
  if (path.ends_with('/')) path.remove_suffix(1);
  while (!path.empty()) {
    // Each round starts at a slash, because the remainder below is cut at the slash and not after
    // it.
    path.remove_prefix(1);
    const std::size_t end = path.find('/');
    const std::string_view segment = path.substr(0, end);
    if (segment.empty()) return std::nullopt;
    parts.path.push_back(segment);
    path = end == std::string_view::npos ? std::string_view{} : path.substr(end);
  }
  return parts;
}

// The value of the last `name=` in the query; nothing when it is absent.
std::optional<std::string_view> query_value(const LinkParts& parts, std::string_view name) {
  std::optional<std::string_view> found;
  // The length test demands the '=': "type" alone counts as absent, while "type=" is present with
  // an empty value. Later pairs overwrite earlier ones.
  for (const QueryPair& pair : parts.query)
    if (pair.name == name && pair.text.size() > name.size()) found = pair.text.substr(name.size() + 1);
  return found;
}

// `s` with every byte that is not printable ASCII percent-encoded.
void append_escaped(std::string& out, std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    // '%' is printable and passes through, so an escape already in the link is not encoded twice.
    // Other characters are encoded byte by byte, a three-byte one as three escapes.
    if (s[i] > ' ' && s[i] <= '~')
      out += s[i];
    else
      out += '%' + encode_hex(s.substr(i, 1), HexLetters::upper);
  }
}

template <std::size_t N>
bool is_one_of(std::string_view name, const std::string_view (&names)[N]) {
  // Compares whole names, case included: "from" does not take "from_x" with it.
  for (std::string_view n : names)
    if (n == name) return true;
  return false;
}

void append_query(std::string& link, const LinkParts& parts, Query query) {
  // A template may already carry a query, and then the first pair joins with '&'. After one pair
  // the separator is '&' in either case.
  char separator = link.find('?') == std::string::npos ? '?' : '&';
  const auto append = [&](std::string_view pair) {
    link += separator;
    append_escaped(link, pair);
    separator = '&';
  };
  if (query == Query::page) {
    const std::optional<std::string_view> page = query_value(parts, "page");
    // "page=3" becomes "p=3". Page 1 adds nothing, so the link stands for the whole video, and a
    // value that is no decimal id is dropped.
    if (page && is_id(*page) && *page != "1") append("p=" + std::string(*page));
    return;
  }
  if (query == Query::none) return;
  // The remaining pairs keep their order: "p=2&spm_id_from=x&t=30" leaves "p=2&t=30".
  for (const QueryPair& pair : parts.query) {
    if (is_one_of(pair.name, kTrackingParameters)) continue;
    append(pair.text);
  }
}

// Rebuilt from the parts, so the scheme is https, the host is lower-case, and a trailing slash or
// fragment is gone.
std::string self_link(const LinkParts& parts) {
  std::string link = "https://" + parts.host;
  for (std::string_view segment : parts.path) {
    link += '/';
    link += segment;
  }
  append_query(link, parts, Query::content);
  return link;
}

// Matches one segment against a pattern segment, appending what it captures.
bool match_segment(std::string_view pattern, std::string_view segment, std::vector<std::string>& captures) {
  // A pattern segment holds at most one placeholder, and it stands at the end: all from '{' on is
  // compared as its kind. "ep{id}" on "ep123" has the prefix "ep" and captures "123".
  const std::size_t open = pattern.find('{');
  if (open == std::string_view::npos) return pattern == segment;
  const std::string_view prefix = pattern.substr(0, open);
  if (!segment.starts_with(prefix)) return false;
  const std::string_view rest = segment.substr(prefix.size());
  const std::string_view kind = pattern.substr(open);
  if (kind == "{id}" && is_id(rest)) {
    captures.emplace_back(rest);
    return true;
  }
  if (kind == "{video}") {
    // The capture is the form video_id returns, so "AV17" is captured as "av17" and the link comes
    // out the same for both spellings.
    std::string id = video_id(rest);
    if (id.empty()) return false;
    captures.push_back(std::move(id));
    return true;
  }
  if ((kind == "{code}" && is_code(rest)) || kind == "{any}") {
    captures.emplace_back(rest);
    return true;
  }
  return false;
}

// On failure `captures` may hold what earlier segments added, so the caller must discard it.
bool match_path(std::string_view pattern, const std::vector<std::string_view>& path,
                std::vector<std::string>& captures) {
  std::size_t index = 0;
  while (!pattern.empty()) {
    const std::size_t end = pattern.find('/');
    const std::string_view piece = pattern.substr(0, end);
    if (piece == "**") return true;
    // Running out of segments fails here; segments left over after the pattern ends fail at the
    // final comparison.
    if (index == path.size() || !match_segment(piece, path[index], captures)) return false;
    ++index;
    pattern = end == std::string_view::npos ? std::string_view{} : pattern.substr(end + 1);
  }
  return index == path.size();
}

bool query_holds(std::string_view when, const LinkParts& parts) {
  if (when.empty()) return true;
  if (when.starts_with('!')) return !query_value(parts, when.substr(1));
  const std::size_t equals = when.find('=');
  // An absent parameter compares unequal to any text. A space link "5/lists/7?type=other"
  // therefore meets none of the list rules and ends at the table's last rule, which refuses it.
  return query_value(parts, when.substr(0, equals)) == when.substr(equals + 1);
}

// The template filled in; nothing when a value it names is missing.
std::optional<std::string> fill(std::string_view pattern, const LinkParts& parts,
                                const std::vector<std::string>& captures) {
  std::string out;
  while (!pattern.empty()) {
    const std::size_t open = pattern.find('{');
    out += pattern.substr(0, open);
    if (open == std::string_view::npos) break;
    // Each '{' in a template needs its '}', as the lengths below are computed from it.
    const std::size_t close = pattern.find('}', open);
    const std::string_view name = pattern.substr(open + 1, close - open - 1);
    pattern.remove_prefix(close + 1);
    if (name.size() == 1 && is_digit(name[0])) {
      // {1} is captures[0]. A number beyond the path's placeholders makes at() throw, so a rule's
      // templates and its path must be changed together.
      out += captures.at(static_cast<std::size_t>(name[0] - '1'));
    } else if (name == "host") {
      out += parts.host;
    } else if (name == "self") {
      out += self_link(parts);
    } else {
      const std::optional<std::string_view> value = query_value(parts, name);
      // A malformed value counts like an absent one and lets a later rule try: a player link
      // without a usable aid goes on to the rule that asks for bvid.
      if (!value || !(name == "bvid" ? is_bv_id(*value) : is_id(*value))) return std::nullopt;
      out += *value;
    }
  }
  return out;
}

std::optional<SiteLink> apply(const Rule& rule, const LinkParts& parts) {
  if (!host_in(rule.hosts, parts.host)) return std::nullopt;
  // Fresh for each rule, so captures of a rule that failed halfway cannot shift the numbering of
  // the next.
  std::vector<std::string> captures;
  if (!match_path(rule.path, parts.path, captures) || !query_holds(rule.when, parts)) return std::nullopt;
  std::optional<std::string> link = fill(rule.link, parts, captures);
  // Not an error: the path fitted but the query lacks a value the link needs, and classify_link
  // moves on to the next rule.
  if (!link) return std::nullopt;
  if (rule.link != kSelf) append_query(*link, parts, rule.query);
  SiteLink site{rule.kind, std::move(*link), {}, {}};
  if (!rule.refusal.empty()) site.refusal = fill(rule.refusal, parts, captures).value_or(std::string());
  if (rule.kind == LinkKind::play_page) {
    const std::optional<std::string_view> bvid = query_value(parts, "bvid");
    // A malformed bvid is ignored here and the list link still stands, without a chosen video.
    if (bvid && is_bv_id(*bvid)) {
      // Query::content has already kept bvid in the link. The series rule uses Query::none, so
      // there it is added: "list/5?sid=7" becomes "list/5?sid=7&bvid=BV…".
      site.chosen_video = "https://www.bilibili.com/video/" + std::string(*bvid);
      // The link alone reaches the job, which finds the chosen video in it again.
      if (site.link.find("bvid=") == std::string::npos)
        site.link += (site.link.find('?') == std::string::npos ? "?bvid=" : "&bvid=") + std::string(*bvid);
    }
  }
  return site;
}

std::optional<SiteLink> bare_id(std::string_view s) {
  if (is_bv_id(s)) return SiteLink{LinkKind::video, "https://www.bilibili.com/video/" + std::string(s), {}, {}};
  // A shorter input equals no prefix, so the substr(2) below is reached only with two characters
  // present; is_id then refuses an empty rest before s[2] is read. "av007" is taken, "ep007" is
  // not.
  const std::string_view prefix = s.substr(0, 2);
  for (const IdForm& form : kIdForms)
    if ((prefix == form.prefix || prefix == form.upper_prefix) && is_id(s.substr(2)) &&
        (form.kind == LinkKind::video || s[2] != '0'))
      return SiteLink{form.kind, std::string(form.link) + std::string(s.substr(2)), {}, {}};
  return std::nullopt;
}

}  // namespace

// Gives nothing for text that is neither a bare id nor a link on one of the site's hosts. A page
// of the site that cannot be downloaded still gives a result, with its refusal set.
std::optional<SiteLink> classify_link(std::string_view input) {
  // Double quotes come off before single ones. Blanks are trimmed only outside the quotes; one
  // left inside makes is_clean refuse the text.
  const std::string_view s = strip_char(strip_char(text::trim(input), '"'), '\'');
  if (s.empty() || !is_clean(s)) return std::nullopt;
  if (std::optional<SiteLink> id = bare_id(s)) return id;
  const std::optional<LinkParts> parts = split_link(s);
  if (!parts) return std::nullopt;
  // Order matters: "video/{video}" must stand before "video/{any}", and the "**" rules after the
  // specific ones of their hosts. The last rule covers every host split_link lets through, so a
  // link that was split always finds a rule.
  for (const Rule& rule : kRules)
    if (std::optional<SiteLink> site = apply(rule, *parts)) return site;
  return std::nullopt;
}

// host_in compares exact characters, hence the lowering. Hosts whose pages are all refused, such
// as the international ones, count as the site's too.
bool is_site_host(std::string_view host) { return host_in(kSiteHosts, ascii_lower(host)); }

// Lists every kind and has no default, so a compiler that checks enum switches can point out a
// newly added kind here and in the two functions below.
bool holds_several(LinkKind kind) {
  switch (kind) {
    case LinkKind::bangumi_season:
    case LinkKind::course_season:
    case LinkKind::audio_album:
    case LinkKind::uploader_audio:
    case LinkKind::uploads:
    case LinkKind::collection:
    case LinkKind::series:
    case LinkKind::favorites:
    case LinkKind::watch_later:
    case LinkKind::play_page:
      return true;
    case LinkKind::video:
    case LinkKind::bangumi_episode:
    case LinkKind::course_episode:
    case LinkKind::audio:
    case LinkKind::dynamic_post:
    case LinkKind::live_room:
    case LinkKind::short_link:
    case LinkKind::not_downloadable:
    case LinkKind::elsewhere:
      return false;
  }
  // Reached only by a value that is none of the enumerators.
  return false;
}

// Returns views of string literals, which stay valid for the whole run.
std::string_view link_kind_name(LinkKind kind) {
  switch (kind) {
    case LinkKind::video:
      return "视频";
    case LinkKind::bangumi_episode:
      return "番剧剧集";
    case LinkKind::bangumi_season:
      return "番剧";
    case LinkKind::course_episode:
      return "课程视频";
    case LinkKind::course_season:
      return "课程";
    case LinkKind::audio:
      return "音频";
    case LinkKind::audio_album:
      return "音频歌单";
    case LinkKind::uploader_audio:
      return "音频投稿";
    case LinkKind::uploads:
      return "投稿视频";
    case LinkKind::collection:
      return "合集";
    case LinkKind::series:
      return "系列";
    case LinkKind::favorites:
      return "收藏夹";
    case LinkKind::watch_later:
      return "稍后再看";
    case LinkKind::play_page:
      return "播放列表";
    case LinkKind::dynamic_post:
      return "动态";
    case LinkKind::live_room:
      return "直播间";
    case LinkKind::short_link:
      return "短链接";
    case LinkKind::not_downloadable:
      return "不能下载的页面";
    case LinkKind::elsewhere:
      return "链接";
  }
  return "链接";
}

// The keys are spelled like the enumerators but written out, so reordering the enum does not
// change them, while renaming an enumerator leaves its key as it was.
std::string_view link_kind_key(LinkKind kind) {
  switch (kind) {
    case LinkKind::video:
      return "video";
    case LinkKind::bangumi_episode:
      return "bangumi_episode";
    case LinkKind::bangumi_season:
      return "bangumi_season";
    case LinkKind::course_episode:
      return "course_episode";
    case LinkKind::course_season:
      return "course_season";
    case LinkKind::audio:
      return "audio";
    case LinkKind::audio_album:
      return "audio_album";
    case LinkKind::uploader_audio:
      return "uploader_audio";
    case LinkKind::uploads:
      return "uploads";
    case LinkKind::collection:
      return "collection";
    case LinkKind::series:
      return "series";
    case LinkKind::favorites:
      return "favorites";
    case LinkKind::watch_later:
      return "watch_later";
    case LinkKind::play_page:
      return "play_page";
    case LinkKind::dynamic_post:
      return "dynamic_post";
    case LinkKind::live_room:
      return "live_room";
    case LinkKind::short_link:
      return "short_link";
    case LinkKind::not_downloadable:
      return "not_downloadable";
    case LinkKind::elsewhere:
      return "elsewhere";
  }
  return "video";
}

}  // namespace velmo
