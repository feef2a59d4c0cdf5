#pragma once
// Every setting of the settings file, each defined once: its key, the name the page
// shows, its default, its limits and which values it takes. The file's record:
//   {"cookies": {"mode": "none" | "account" | "browser" | "file", "browser": "firefox",
//                "profile": "", "file": ""},
//    "quality": "compat" | "best" | "1080" | "720" | "480",
//    "proxy": "" | "http://host:port" | "socks5://host:port" ...,
//    "autoUpdate": true | false, "releaseMirror": "" | "https://...",
//    "concurrentDownloads": 1 to 5,
//    "extras": {"danmaku": bool, "danmakuXml": bool, "danmakuSeconds": 3 to 20,
//               "danmakuOpacity": 0.1 to 1, "subtitles": "off" | "file" | "embed",
//               "cover": "off" | "file" | "embed"}}
// plus whatever other keys it holds, which are kept as they are. The file holds only
// the cookie file's path, never cookies; "account" names Velmo's own session
// (account/stored_session.hpp), whose options carry no file: the download's starter
// fills it in. Pure; safe on any thread.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/download_options.hpp"

namespace velmo::settings {

using Json = nlohmann::ordered_json;

// How many downloads may run at once when the record does not say, and how many it may say.
inline constexpr int kDefaultConcurrentDownloads = 3;
inline constexpr SettingRange kConcurrentDownloadsRange{1, 5};

// A record read key by key: each value that is usable kept, each one that is not
// replaced by its default and named in `reset` by its key ("quality",
// "cookies.mode", "extras.danmakuSeconds"). Unknown keys are kept as they are; keys
// the record lacks stay absent.
struct ReadSettings {
  Json record = Json::object();
  std::vector<std::string> reset;
};

// `stored` read as above; a value that is not an object gives an empty record.
ReadSettings read_settings(const Json& stored);

// `record` with the default of every key the page always shows (the cookies, the
// quality, the downloads at once and the extras) where it lacks it.
Json with_defaults(Json record);

// The defaults of the keys with_defaults fills.
Json default_settings();
Json default_extras();

// What a record that read_settings kept asks for; absent keys take their defaults.
DownloadOptions options_of(const Json& record);
int concurrent_downloads_of(const Json& record);

// How Velmo keeps its own yt-dlp current.
struct UpdateSettings {
  bool automatic = true;
  std::string mirror;  // empty: GitHub
  std::string proxy;   // empty: direct

  bool operator==(const UpdateSettings&) const = default;
};
UpdateSettings update_settings_of(const Json& record);

// For the page: {"defaults": every key's default, "limits": {key: {"low", "high"}
// or {"choices": [...]}}, "names": {key: the name the page shows}}.
Json describe_settings();

}  // namespace velmo::settings
