/*
 * Drives the reading, checking and describing of the settings record from one table, whose rows
 * hold a key's place, default, limits and check. Stored JSON goes through read_settings first,
 * which puts the default where a present value fails its check; with_defaults then adds keys that
 * are absent. The functions that return typed values start from that repaired record, while
 * describe_settings hands the same rows to the page. Only the constant table is shared between
 * calls.
 */
#include "settings/settings_schema.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <string_view>
#include <utility>

#include "platform/http_client.hpp"
#include "tools/release_mirror.hpp"

namespace velmo::settings {
namespace {

// from_key falls back to the first entry, so none must stay first; keys_of lists the choices in
// this same order.
constexpr std::array<std::pair<std::string_view, CookieMode>, 4> kCookieModes{{
    {"none", CookieMode::none},
    {"browser", CookieMode::browser},
    {"file", CookieMode::file},
    {"account", CookieMode::account},
}};

constexpr std::array<std::pair<std::string_view, ExtraPlacement>, 3> kPlacements{{
    {"off", ExtraPlacement::off},
    {"file", ExtraPlacement::file},
    {"embed", ExtraPlacement::embed},
}};

struct Setting {
  std::string group;   // empty for a key of the record itself, else the object holding it
  std::string member;  // the key within the record or its group
  std::string name;    // how the page names it
  Json fallback;
  Json limits;  // {"low", "high"}, {"choices"}, or null
  // A plain function pointer, so the table's lambdas capture nothing; that is why the checks build
  // their list of choices again on each call.
  bool (*accepts)(const Json& value);
  bool always_shown;  // with_defaults fills it in

  std::string key() const { return group.empty() ? member : group + "." + member; }
};

bool is_text_in(const Json& value, const Json& choices) {
  return value.is_string() && std::find(choices.begin(), choices.end(), value) != choices.end();
}

Json quality_keys() {
  Json keys = Json::array();
  for (const auto& choice : quality_choices()) keys.push_back(choice.key);
  return keys;
}

template <std::size_t N, typename T>
Json keys_of(const std::array<std::pair<std::string_view, T>, N>& table) {
  Json keys = Json::array();
  for (const auto& entry : table) keys.push_back(entry.first);
  return keys;
}

Json browser_keys() {
  Json keys = Json::array();
  for (auto browser : cookie_browsers()) keys.push_back(browser);
  return keys;
}

Json range_limits(SettingRange range) { return Json{{"low", range.low}, {"high", range.high}}; }

// Empty text passes without asking `usable`, because it stands for a setting that is not set.
bool text_where(const Json& value, bool (*usable)(std::string_view)) {
  if (!value.is_string()) return false;
  const auto& text = value.get_ref<const std::string&>();
  return text.empty() || usable(text);
}

const std::vector<Setting>& settings_table() {
  static const std::vector<Setting> table = [] {
    const DownloadExtras extras;
    return std::vector<Setting>{
        {"",
         "quality",
         "画质",
         quality_choices().front().key,
         {{"choices", quality_keys()}},
         [](const Json& v) { return is_text_in(v, quality_keys()); },
         true},
        {"cookies",
         "mode",
         "登录方式",
         "none",
         {{"choices", keys_of(kCookieModes)}},
         [](const Json& v) { return is_text_in(v, keys_of(kCookieModes)); },
         true},
        {"cookies",
         "browser",
         "读取登录的浏览器",
         cookie_browsers().front(),
         {{"choices", browser_keys()}},
         [](const Json& v) { return is_text_in(v, browser_keys()); },
         true},
        {"cookies", "profile", "浏览器配置文件", "", nullptr,
         [](const Json& v) { return v.is_string() && is_literal_profile(v.get_ref<const std::string&>()); }, true},
        {"cookies", "file", "cookies.txt 文件", "", nullptr,
         [](const Json& v) { return text_where(v, [](std::string_view t) { return is_literal_cookie_file(t); }); },
         true},
        {"", "proxy", "代理", "", nullptr,
         [](const Json& v) { return text_where(v, [](std::string_view t) { return platform::is_usable_proxy(t); }); },
         false},
        {"", "autoUpdate", "自动更新 yt-dlp", true, nullptr, [](const Json& v) { return v.is_boolean(); }, false},
        {"", "releaseMirror", "yt-dlp 下载镜像", "", nullptr,
         [](const Json& v) { return text_where(v, [](std::string_view t) { return is_usable_release_mirror(t); }); },
         false},
        {"", "concurrentDownloads", "同时下载数", kDefaultConcurrentDownloads, range_limits(kConcurrentDownloadsRange),
         [](const Json& v) {
           // The integer test comes first: 3 passes, while 3.0 and "3" are refused before any
           // conversion. A number too large for the signed type turns negative here and so falls
           // below the range.
           return v.is_number_integer() && kConcurrentDownloadsRange.holds(static_cast<double>(v.get<std::int64_t>()));
         },
         true},
        {"extras", "danmaku", "弹幕", extras.danmaku, nullptr, [](const Json& v) { return v.is_boolean(); }, true},
        {"extras", "danmakuXml", "保留弹幕 XML", extras.keep_danmaku_xml, nullptr,
         [](const Json& v) { return v.is_boolean(); }, true},
        {"extras", "danmakuSeconds", "弹幕停留时间", extras.danmaku_seconds, range_limits(kDanmakuSecondsRange),
         [](const Json& v) { return v.is_number() && kDanmakuSecondsRange.holds(v.get<double>()); }, true},
        {"extras", "danmakuOpacity", "弹幕不透明度", extras.danmaku_opacity, range_limits(kDanmakuOpacityRange),
         [](const Json& v) { return v.is_number() && kDanmakuOpacityRange.holds(v.get<double>()); }, true},
        {"extras",
         "subtitles",
         "字幕",
         "off",
         {{"choices", keys_of(kPlacements)}},
         [](const Json& v) { return is_text_in(v, keys_of(kPlacements)); },
         true},
        {"extras",
         "cover",
         "封面",
         "off",
         {{"choices", keys_of(kPlacements)}},
         [](const Json& v) { return is_text_in(v, keys_of(kPlacements)); },
         true},
    };
  }();
  return table;
}

const Setting& setting(std::string_view key) {
  const auto& table = settings_table();
  return *std::find_if(table.begin(), table.end(), [&](const Setting& s) { return s.key() == key; });
}

// The object that holds `s` in `record`, made when `make` and missing.
Json* holder_of(Json& record, const Setting& s, bool make) {
  if (s.group.empty()) return &record;
  auto found = record.find(s.group);
  if (found != record.end()) return &*found;
  if (!make) return nullptr;
  return &(record[s.group] = Json::object());
}

// `value` must be text, since get_ref throws on another type. Text that matches no key gives the
// first entry of the table.
template <typename T, std::size_t N>
T from_key(const std::array<std::pair<std::string_view, T>, N>& table, const Json& value) {
  for (const auto& [key, item] : table)
    if (key == value.get_ref<const std::string&>()) return item;
  return table.front().second;
}

}  // namespace

ReadSettings read_settings(const Json& stored) {
  ReadSettings read;
  if (!stored.is_object()) return read;
  read.record = stored;
  // With {"extras": 5} the first extras row swaps the 5 for an empty object. Later rows would then
  // find an object that lacks their keys and pass over them, so the set remembers the group, and
  // all six extras keys get their defaults and are named in `reset`.
  std::set<std::string> replaced_groups;
  const auto reset = [&](Json& holder, const Setting& s) {
    holder[s.member] = s.fallback;
    read.reset.push_back(s.key());
  };
  for (const auto& s : settings_table()) {
    Json* holder = holder_of(read.record, s, false);
    if (holder == nullptr) continue;
    if (!holder->is_object() || replaced_groups.contains(s.group)) {
      // A group that is not an object holds none of its settings.
      if (replaced_groups.insert(s.group).second) *holder = Json::object();
      reset(*holder, s);
      continue;
    }
    auto found = holder->find(s.member);
    if (found != holder->end() && !s.accepts(*found)) reset(*holder, s);
  }
  // The file mode reads the file: without one it is no usable choice.
  auto cookies = read.record.find("cookies");
  // Runs after the loop, when cookies is an object and its mode and file, if present, are text, so
  // value() cannot throw on their type. With {"mode": "file", "file": 7} the loop turns file into
  // "", then this turns mode into "none", and both keys are reported.
  if (cookies != read.record.end() && cookies->value("mode", "") == "file" && cookies->value("file", "").empty())
    reset(*cookies, setting("cookies.mode"));
  return read;
}

// Groups already present must be objects, as read_settings leaves them, because writing a member
// into a number or text throws. Keys not marked always_shown, such as proxy, stay absent.
Json with_defaults(Json record) {
  for (const auto& s : settings_table()) {
    if (!s.always_shown) continue;
    // Fetched again for each setting: ordered_json keeps its members in a vector, so adding a
    // group can move the others and leave an older pointer dangling.
    Json* holder = holder_of(record, s, true);
    if (!holder->contains(s.member)) (*holder)[s.member] = s.fallback;
  }
  return record;
}

Json default_settings() {
  Json record = with_defaults(Json::object());
  record.erase("extras");
  record.erase("concurrentDownloads");
  return record;
}

Json default_extras() { return with_defaults(Json::object())["extras"]; }

DownloadOptions options_of(const Json& record) {
  // Repairing and then filling in makes each key indexed below present and of the right type;
  // operator[] on a const Json requires the key to exist.
  const Json r = with_defaults(read_settings(record).record);
  const Json& cookies = r["cookies"];
  DownloadOptions options;
  options.quality = quality_from_key(r["quality"].get<std::string>()).value_or(Quality::compat);
  // The options carry only what the mode uses.
  options.cookies.mode = from_key(kCookieModes, cookies["mode"]);
  if (options.cookies.mode == CookieMode::browser) {
    options.cookies.browser = cookies["browser"].get<std::string>();
    options.cookies.profile = cookies["profile"].get<std::string>();
  } else if (options.cookies.mode == CookieMode::file) {
    options.cookies.file = cookies["file"].get<std::string>();
  }
  // Not read as r["proxy"], since with_defaults does not fill that key; update_settings_of gives
  // empty text when it is absent.
  options.proxy = update_settings_of(r).proxy;
  const Json& extras = r["extras"];
  // Filled by position: neighbours share a type (two flags, two numbers, two placements), so a
  // swapped pair would still compile.
  options.extras = DownloadExtras{extras["danmaku"].get<bool>(),
                                  extras["danmakuXml"].get<bool>(),
                                  extras["danmakuSeconds"].get<double>(),
                                  extras["danmakuOpacity"].get<double>(),
                                  from_key(kPlacements, extras["subtitles"]),
                                  from_key(kPlacements, extras["cover"])};
  return options;
}

int concurrent_downloads_of(const Json& record) {
  // A stored 9 is outside 1 to 5, so read_settings makes it 3; an absent key gets the same 3 from
  // with_defaults.
  return with_defaults(read_settings(record).record)["concurrentDownloads"].get<int>();
}

UpdateSettings update_settings_of(const Json& record) {
  const Json r = read_settings(record).record;
  // with_defaults does not fill these three keys, so their fallbacks are given here and must match
  // the table's.
  return UpdateSettings{r.value("autoUpdate", true), r.value("releaseMirror", ""), r.value("proxy", "")};
}

Json describe_settings() {
  Json described{{"defaults", Json::object()}, {"limits", Json::object()}, {"names", Json::object()}};
  // Defaults are nested like the record, while limits and names are flat under the joined key,
  // such as "extras.danmakuSeconds". Rows with null limits get no entry in limits.
  for (const auto& s : settings_table()) {
    (*holder_of(described["defaults"], s, true))[s.member] = s.fallback;
    if (!s.limits.is_null()) described["limits"][s.key()] = s.limits;
    described["names"][s.key()] = s.name;
  }
  return described;
}

}  // namespace velmo::settings
