// The settings file: what is stored, what is refused, what is kept.

#include "settings/settings_store.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "history_test_support.hpp"
#include "support/platform_expectations.hpp"

namespace velmo::settings {
namespace {

namespace fs = std::filesystem;
using history::testing::entry_names;
using history::testing::read_bytes;
using history::testing::TempFolder;
using history::testing::write_bytes;
const std::string& kRoot = velmo::testing::kAbsoluteRoot;

Json record(const std::string& mode, const std::string& browser, const std::string& profile, const std::string& file,
            const std::string& quality) {
  return Json{{"cookies", {{"mode", mode}, {"browser", browser}, {"profile", profile}, {"file", file}}},
              {"quality", quality}};
}

TEST(SettingsStore, MissingFileGivesTheDefaultsAndCreatesNothing) {
  TempFolder folder;
  EXPECT_EQ(load_settings(folder / "settings.json"), default_settings());
  EXPECT_EQ(load_options(folder / "settings.json"), DownloadOptions{});
  EXPECT_EQ(options_from(default_settings()), DownloadOptions{});
  EXPECT_TRUE(entry_names(folder.path()).empty());
}

TEST(SettingsStore, RoundTripOfEveryQualityAndMode) {
  const std::vector<std::pair<Json, DownloadOptions>> cases = {
      {record("none", "firefox", "", "", "compat"), {}},
      {record("browser", "chrome", "Profile 1", "", "best"),
       {Quality::best, {CookieMode::browser, "chrome", "Profile 1", ""}}},
      {record("browser", "firefox", "", kRoot + "/c/饼干 100%.txt", "1080"),
       {Quality::up_to_1080, {CookieMode::browser, "firefox", "", ""}}},
      {record("file", "edge", "p", kRoot + "/home/u/cookies.txt", "720"),
       {Quality::up_to_720, {CookieMode::file, "", "", kRoot + "/home/u/cookies.txt"}}},
      {record("none", "vivaldi", "p", kRoot + "/c.txt", "480"), {Quality::up_to_480, {}}},
      // The account's session file is not the settings' to name: a stored file stays out of it.
      {record("account", "firefox", "", kRoot + "/c.txt", "best"), {Quality::best, {CookieMode::account, "", "", ""}}},
  };
  for (const auto& [value, options] : cases) {
    TempFolder folder;
    const fs::path file = folder / "settings.json";
    ASSERT_TRUE(save_settings(file, value)) << value.dump();
    EXPECT_EQ(load_settings(file), value);
    EXPECT_EQ(load_options(file), options) << value.dump();
    EXPECT_EQ(read_bytes(file), history::format_history(value));
  }
}

TEST(SettingsStore, BadRecordsAreRefusedAndTheFileStaysAsItWas) {
  const Json good = record("browser", "brave", "", "", "best");
  const std::vector<std::pair<std::string, Json>> cases = {
      {"a list", Json::array()},
      {"text", "best"},
      {"unknown quality", record("none", "firefox", "", "", "4k")},
      {"quality as a number", Json{{"quality", 1080}}},
      {"unknown mode", record("cloud", "firefox", "", "", "best")},
      {"unknown browser", record("browser", "safari", "", "", "best")},
      {"browser with keyring", record("browser", "chrome+kwallet", "", "", "best")},
      {"profile naming a container", record("browser", "firefox", "p::work", "", "best")},
      {"profile starting with a colon", record("browser", "firefox", ":p", "", "best")},
      {"profile with a variable", record("browser", "firefox", "$HOME", "", "best")},
      {"unusable profile in another mode", record("none", "firefox", "a::b", "", "compat")},
      {"file mode without a file", record("file", "firefox", "", "", "best")},
      {"relative cookie file", record("file", "firefox", "", "cookies.txt", "best")},
      {"cookie file with a variable", record("file", "firefox", "", kRoot + "/home/$USER/c.txt", "best")},
      {"cookie file with a line break", record("file", "firefox", "", kRoot + "/c\n.txt", "best")},
      {"cookies as text", Json{{"cookies", "firefox"}}},
      {"profile as a number", Json{{"cookies", {{"mode", "browser"}, {"profile", 1}}}}},
      {"mode as null", Json{{"cookies", {{"mode", nullptr}}}}},
      {"no download at once", Json{{"concurrentDownloads", 0}}},
      {"more downloads at once than offered", Json{{"concurrentDownloads", 6}}},
      {"downloads at once as a fraction", Json{{"concurrentDownloads", 2.5}}},
      {"downloads at once as text", Json{{"concurrentDownloads", "3"}}},
      {"extras as text", Json{{"extras", "all"}}},
      {"danmaku as a number", Json{{"extras", {{"danmaku", 1}}}}},
      {"unknown subtitle placement", Json{{"extras", {{"subtitles", "burn"}}}}},
      {"cover as a bool", Json{{"extras", {{"cover", true}}}}},
      {"danmaku too short on screen", Json{{"extras", {{"danmakuSeconds", 1}}}}},
      {"danmaku invisible", Json{{"extras", {{"danmakuOpacity", 0}}}}},
  };
  for (const auto& [name, value] : cases) {
    TempFolder folder;
    const fs::path file = folder / "settings.json";
    ASSERT_TRUE(save_settings(file, good));
    const std::string before = read_bytes(file);
    EXPECT_FALSE(options_from(value)) << name;
    EXPECT_FALSE(save_settings(file, value)) << name;
    EXPECT_EQ(read_bytes(file), before) << name;

    // The same record found in the file gives the defaults and leaves it be.
    write_bytes(file, history::format_history(value));
    EXPECT_EQ(load_settings(file), default_settings()) << name;
    EXPECT_EQ(read_bytes(file), history::format_history(value)) << name;
  }
}

TEST(SettingsStore, ExtrasAreOffUnlessChosen) {
  EXPECT_EQ(options_from(default_settings())->extras, DownloadExtras{});
  const auto chosen = options_from(Json{{"extras",
                                         {{"danmaku", true},
                                          {"danmakuXml", true},
                                          {"danmakuSeconds", 12},
                                          {"danmakuOpacity", 0.5},
                                          {"subtitles", "embed"},
                                          {"cover", "file"}}}});
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->extras, (DownloadExtras{true, true, 12, 0.5, ExtraPlacement::embed, ExtraPlacement::file}));
}

TEST(SettingsStore, DownloadsAtOnceAreStoredFromOneToFiveAndThreeWhenUnset) {
  TempFolder folder;
  const fs::path file = folder / "settings.json";
  EXPECT_EQ(load_concurrent_downloads(file), 3);
  for (int downloads : {1, 5, 2}) {
    ASSERT_TRUE(save_settings(file, Json{{"concurrentDownloads", downloads}}));
    EXPECT_EQ(load_concurrent_downloads(file), downloads);
  }
  // Another choice saved later keeps it.
  ASSERT_TRUE(save_settings(file, Json{{"quality", "best"}}));
  EXPECT_EQ(load_concurrent_downloads(file), 2);
}

TEST(SettingsStore, FilesTheHistoryLoaderRefusesGiveTheDefaultsUntouched) {
  const std::string valid = R"({"quality": "best"})";
  const std::vector<std::string> cases = {
      "\xEF\xBB\xBF" + valid,
      "{\"quality\": \"caf\xe9\"}",
      "{\"quality\": \"be",
      "",
      "{} {}",
      std::string(600, '[') + std::string(600, ']'),
  };
  for (const auto& bytes : cases) {
    TempFolder folder;
    const fs::path file = folder / "settings.json";
    write_bytes(file, bytes);
    EXPECT_EQ(load_settings(file), default_settings()) << bytes.substr(0, 40);
    EXPECT_EQ(read_bytes(file), bytes);
    EXPECT_EQ(entry_names(folder.path()), std::vector<std::string>{"settings.json"});
  }
  TempFolder folder;
  fs::create_directory(folder / "settings.json");
  EXPECT_EQ(load_settings(folder / "settings.json"), default_settings());
  EXPECT_FALSE(save_settings(folder / "settings.json", default_settings()));
}

TEST(SettingsStore, MissingKeysTakeTheirDefaults) {
  TempFolder folder;
  const fs::path file = folder / "settings.json";
  write_bytes(file, R"({"quality": "720", "cookies": {"mode": "browser"}})");
  EXPECT_EQ(load_settings(file),
            (Json{{"quality", "720"},
                  {"cookies", {{"mode", "browser"}, {"browser", "firefox"}, {"profile", ""}, {"file", ""}}}}));
  EXPECT_EQ(load_options(file), (DownloadOptions{Quality::up_to_720, {CookieMode::browser, "firefox", "", ""}}));
}

TEST(SettingsStore, UnknownKeysAreKept) {
  TempFolder folder;
  const fs::path file = folder / "settings.json";
  Json stored = record("none", "firefox", "", "", "compat");
  stored["theme"] = Json{{"accent", "紫"}, {"levels", {1, 2.5, nullptr}}};
  stored["cookies"]["note"] = "kept";
  ASSERT_TRUE(save_settings(file, stored));
  EXPECT_EQ(load_settings(file), stored);

  // A record from a page that knows only the known keys keeps the stored others.
  Json from_page = record("browser", "chromium", "Default", "", "480");
  from_page["window"] = 3;
  ASSERT_TRUE(save_settings(file, from_page));
  Json expected = from_page;
  expected["theme"] = stored["theme"];
  EXPECT_EQ(load_settings(file), expected);
  EXPECT_EQ(load_options(file),
            (DownloadOptions{Quality::up_to_480, {CookieMode::browser, "chromium", "Default", ""}}));
}

// The network and update choices are optional keys: a record without them is the
// original one, and each is checked before it can reach a command line or a download.
TEST(SettingsStore, ProxyAndUpdateChoices) {
  struct Case {
    Json extra;
    std::optional<UpdateSettings> update;
  };
  const Case cases[] = {
      {Json::object(), UpdateSettings{}},
      {{{"proxy", "socks5://127.0.0.1:1080"}}, UpdateSettings{true, "", "socks5://127.0.0.1:1080"}},
      {{{"autoUpdate", false}, {"releaseMirror", "https://mirror.example/yt-dlp/"}},
       UpdateSettings{false, "https://mirror.example/yt-dlp/", ""}},
      {{{"proxy", "http://u:p@127.0.0.1:8080"}}, std::nullopt},
      {{{"proxy", "http://127.0.0.1"}}, std::nullopt},
      {{{"proxy", 8080}}, std::nullopt},
      {{{"autoUpdate", "no"}}, std::nullopt},
      {{{"releaseMirror", "http://mirror.example"}}, std::nullopt},
  };
  for (const auto& c : cases) {
    TempFolder folder;
    const fs::path file = folder / "settings.json";
    Json value = record("none", "firefox", "", "", "compat");
    for (const auto& [key, item] : c.extra.items()) value[key] = item;
    EXPECT_EQ(update_settings_from(value), c.update) << value.dump();
    EXPECT_EQ(save_settings(file, value), c.update.has_value()) << value.dump();
    if (!c.update) {
      EXPECT_FALSE(fs::exists(file));
      continue;
    }
    EXPECT_EQ(load_settings(file), value);
    EXPECT_EQ(load_update_settings(file), *c.update);
    EXPECT_EQ(load_options(file).proxy, c.update->proxy);
  }
}

}  // namespace
}  // namespace velmo::settings
