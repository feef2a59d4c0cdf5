#pragma once
// The settings file: the user's quality and login-cookie choices, as one record
//   {"cookies": {"mode": "none" | "account" | "browser" | "file", "browser": "firefox",
//                "profile": "", "file": ""},
//    "quality": "compat" | "best" | "1080" | "720" | "480"}
// and, when the user has set them, the network and yt-dlp update choices
//    "proxy": "" | "http://host:port" | "socks5://host:port" ...,
//    "autoUpdate": true | false, "releaseMirror": "" | "https://...",
//    "concurrentDownloads": 1 to 5,
//    "extras": {"danmaku": bool, "danmakuXml": bool, "danmakuSeconds": 3 to 20,
//               "danmakuOpacity": 0.1 to 1, "subtitles": "off" | "file" | "embed",
//               "cover": "off" | "file" | "embed"}   (missing: all off)
// plus whatever other keys it holds, which are kept as they are. The file holds
// only the cookie file's path, never cookies; "account" names Velmo's own session
// (account/stored_session.hpp), whose options carry no file: the download's starter
// fills it in.
// Functions are safe on any thread; two saves at once each leave a whole file.

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "engine/download_options.hpp"

namespace velmo::settings {

using Json = nlohmann::ordered_json;

// The record that reproduces the original behaviour.
Json default_settings();

// The download options a record asks for; nothing when it is not a valid record:
// not an object, a known key of the wrong type, a mode, quality or browser outside
// its fixed set, or a profile or cookie file that yt-dlp would read differently.
// Missing keys take their defaults.
std::optional<DownloadOptions> options_from(const Json& record);

// How Velmo keeps its own yt-dlp current.
struct UpdateSettings {
  bool automatic = true;
  std::string mirror;  // empty: GitHub
  std::string proxy;   // empty: direct

  bool operator==(const UpdateSettings&) const = default;
};

// The "extras" record of a download that keeps nothing beside the video.
Json default_extras();

// How many downloads may run at once when the record does not say.
inline constexpr int kDefaultConcurrentDownloads = 3;
// The record's "concurrentDownloads" (a whole number from 1 to 5; missing: the
// default); nothing when it is not a valid record.
std::optional<int> concurrent_downloads_from(const Json& record);
int load_concurrent_downloads(const std::filesystem::path& file);

// The update choices of a valid record (missing keys take their defaults); nothing
// when it is not a valid record.
std::optional<UpdateSettings> update_settings_from(const Json& record);
UpdateSettings load_update_settings(const std::filesystem::path& file);

// The stored record with defaults filled in for missing keys; the defaults alone
// when the file is missing or refused as the history loader refuses it, or holds no
// valid record. Reading never creates or changes the file. Never throws.
Json load_settings(const std::filesystem::path& file);
DownloadOptions load_options(const std::filesystem::path& file);

// Stores `record` when it is valid, keeping the stored record's keys that it lacks;
// answers whether it was stored. Invalid records and failed writes leave the file
// as it was. Never throws.
bool save_settings(const std::filesystem::path& file, const Json& record) noexcept;

}  // namespace velmo::settings
