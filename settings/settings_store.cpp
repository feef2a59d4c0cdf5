#include "settings/settings_store.hpp"

#include <array>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "history/history_store.hpp"
#include "platform/http_client.hpp"
#include "tools/release_mirror.hpp"

namespace velmo::settings {
namespace {

constexpr std::array<std::pair<std::string_view, CookieMode>, 4> kCookieModes{{
    {"none", CookieMode::none},
    {"browser", CookieMode::browser},
    {"file", CookieMode::file},
    {"account", CookieMode::account},
}};

// The text at `key`, `fallback` when absent, nothing when it is not text.
std::optional<std::string> text_member(const Json& object, const char* key, std::string fallback) {
  auto found = object.find(key);
  if (found == object.end()) return fallback;
  if (!found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

std::optional<CookieSource> cookies_from(const Json& record) {
  auto found = record.find("cookies");
  if (found == record.end()) return CookieSource{};
  if (!found->is_object()) return std::nullopt;
  const Json& cookies = *found;
  auto mode_key = text_member(cookies, "mode", "none");
  auto browser = text_member(cookies, "browser", "firefox");
  auto profile = text_member(cookies, "profile", "");
  auto file = text_member(cookies, "file", "");
  if (!mode_key || !browser || !profile || !file) return std::nullopt;

  CookieSource source;
  bool known_mode = false;
  for (const auto& [key, mode] : kCookieModes) {
    if (key == *mode_key) {
      source.mode = mode;
      known_mode = true;
    }
  }
  // Every stored field is checked, not only the ones the mode uses, so that a
  // later switch of mode cannot bring an unusable value into a command line.
  const CookieSource as_browser{CookieMode::browser, *browser, *profile, ""};
  const CookieSource as_file{CookieMode::file, "", "", *file};
  if (!known_mode || !is_usable(as_browser) || (!file->empty() && !is_usable(as_file))) return std::nullopt;
  if (source.mode == CookieMode::file && file->empty()) return std::nullopt;
  // The options carry only what the mode uses.
  if (source.mode == CookieMode::browser) {
    source.browser = std::move(*browser);
    source.profile = std::move(*profile);
  } else if (source.mode == CookieMode::file) {
    source.file = std::move(*file);
  }
  return source;
}

// `record` with the default of every known key it lacks.
Json with_defaults(Json record) {
  const Json defaults = default_settings();
  for (const auto& [key, value] : defaults.items()) {
    if (!record.contains(key)) {
      record[key] = value;
    } else if (value.is_object()) {
      for (const auto& [inner, inner_value] : value.items())
        if (!record[key].contains(inner)) record[key][inner] = inner_value;
    }
  }
  return record;
}

constexpr std::array<std::pair<std::string_view, ExtraPlacement>, 3> kPlacements{{
    {"off", ExtraPlacement::off},
    {"file", ExtraPlacement::file},
    {"embed", ExtraPlacement::embed},
}};

std::optional<ExtraPlacement> placement_member(const Json& object, const char* key) {
  auto text = text_member(object, key, "off");
  if (!text) return std::nullopt;
  for (const auto& [name, placement] : kPlacements)
    if (name == *text) return placement;
  return std::nullopt;
}

// The number at `key` within [low, high], `fallback` when absent.
std::optional<double> number_member(const Json& object, const char* key, double fallback, double low, double high) {
  auto found = object.find(key);
  if (found == object.end()) return fallback;
  if (!found->is_number()) return std::nullopt;
  const double value = found->get<double>();
  if (!(value >= low && value <= high)) return std::nullopt;
  return value;
}

std::optional<bool> bool_member(const Json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end()) return false;
  if (!found->is_boolean()) return std::nullopt;
  return found->get<bool>();
}

std::optional<DownloadExtras> extras_from(const Json& record) {
  auto found = record.find("extras");
  if (found == record.end()) return DownloadExtras{};
  if (!found->is_object()) return std::nullopt;
  const Json& extras = *found;
  auto danmaku = bool_member(extras, "danmaku");
  auto keep_xml = bool_member(extras, "danmakuXml");
  auto seconds = number_member(extras, "danmakuSeconds", 8, 3, 20);
  auto opacity = number_member(extras, "danmakuOpacity", 0.8, 0.1, 1);
  auto subtitles = placement_member(extras, "subtitles");
  auto cover = placement_member(extras, "cover");
  if (!danmaku || !keep_xml || !seconds || !opacity || !subtitles || !cover) return std::nullopt;
  return DownloadExtras{*danmaku, *keep_xml, *seconds, *opacity, *subtitles, *cover};
}

}  // namespace

Json default_settings() {
  return Json{{"cookies", {{"mode", "none"}, {"browser", "firefox"}, {"profile", ""}, {"file", ""}}},
              {"quality", "compat"}};
}

std::optional<DownloadOptions> options_from(const Json& record) {
  if (!record.is_object()) return std::nullopt;
  auto quality_key = text_member(record, "quality", "compat");
  if (!quality_key) return std::nullopt;
  auto quality = quality_from_key(*quality_key);
  auto cookies = cookies_from(record);
  auto update = update_settings_from(record);
  auto extras = extras_from(record);
  if (!quality || !cookies || !update || !extras || !concurrent_downloads_from(record)) return std::nullopt;
  DownloadOptions options{*quality, std::move(*cookies), update->proxy};
  options.extras = *extras;
  return options;
}

std::optional<UpdateSettings> update_settings_from(const Json& record) {
  if (!record.is_object()) return std::nullopt;
  auto proxy = text_member(record, "proxy", "");
  auto mirror = text_member(record, "releaseMirror", "");
  if (!proxy || !mirror) return std::nullopt;
  if (!proxy->empty() && !platform::is_usable_proxy(*proxy)) return std::nullopt;
  if (!mirror->empty() && !is_usable_release_mirror(*mirror)) return std::nullopt;
  UpdateSettings settings{true, std::move(*mirror), std::move(*proxy)};
  if (auto found = record.find("autoUpdate"); found != record.end()) {
    if (!found->is_boolean()) return std::nullopt;
    settings.automatic = found->get<bool>();
  }
  return settings;
}

Json default_extras() {
  return Json{{"danmaku", false},      {"danmakuXml", false}, {"danmakuSeconds", 8},
              {"danmakuOpacity", 0.8}, {"subtitles", "off"},  {"cover", "off"}};
}

std::optional<int> concurrent_downloads_from(const Json& record) {
  if (!record.is_object()) return std::nullopt;
  auto found = record.find("concurrentDownloads");
  if (found == record.end()) return kDefaultConcurrentDownloads;
  if (!found->is_number_integer()) return std::nullopt;
  const auto value = found->get<std::int64_t>();
  if (value < 1 || value > 5) return std::nullopt;
  return static_cast<int>(value);
}

int load_concurrent_downloads(const std::filesystem::path& file) {
  return concurrent_downloads_from(load_settings(file)).value_or(kDefaultConcurrentDownloads);
}

UpdateSettings load_update_settings(const std::filesystem::path& file) {
  return update_settings_from(load_settings(file)).value_or(UpdateSettings{});
}

Json load_settings(const std::filesystem::path& file) {
  try {
    auto stored = history::read_stored_json(file);
    if (!stored || !options_from(*stored)) return default_settings();
    return with_defaults(std::move(*stored));
  } catch (const std::exception&) {
    // Memory exhaustion: the defaults keep the program usable.
    return default_settings();
  }
}

DownloadOptions load_options(const std::filesystem::path& file) {
  return options_from(load_settings(file)).value_or(DownloadOptions{});
}

bool save_settings(const std::filesystem::path& file, const Json& record) noexcept {
  try {
    if (!options_from(record)) return false;
    Json merged = record;
    if (auto stored = history::read_stored_json(file); stored && stored->is_object()) {
      for (const auto& [key, value] : stored->items())
        if (!merged.contains(key)) merged[key] = value;
    }
    return history::write_stored_json(file, merged);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace velmo::settings
