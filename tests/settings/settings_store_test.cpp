// The settings file: what each key takes, what replaces an unusable value, what is
// kept on save, and what happens to a file that holds no record.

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
// Checks SettingsStore against real files: a test writes bytes, makes a store, and compares the
// record for the page with the typed options for the downloads and the updater. Opening a second
// store on the same file then shows what a save really left there. A file that holds an object is
// repaired key by key and its bad keys are named by reset_keys(), while one that holds no object
// is moved away whole and reported by kept_aside(). users_file() and users_options() state the
// same settings as JSON and as C++ values, so a change to one needs the same change in the other.
const std::string& kRoot = velmo::testing::kAbsoluteRoot;

// Sets only the cookies and the quality and checks nothing, so it can also build a record that the
// store must refuse, such as mode "file" with an empty file.
Json record(const std::string& mode, const std::string& browser, const std::string& profile, const std::string& file,
            const std::string& quality) {
  return Json{{"cookies", {{"mode", mode}, {"browser", browser}, {"profile", profile}, {"file", file}}},
              {"quality", quality}};
}

// A file that sets every key away from its default, with keys Velmo does not know.
Json users_file() {
  return Json{{"cookies", {{"mode", "browser"}, {"browser", "chrome"}, {"profile", "Work"}, {"file", ""}}},
              {"quality", "720"},
              {"proxy", "socks5://127.0.0.1:1080"},
              {"autoUpdate", false},
              {"releaseMirror", "https://mirror.example/yt-dlp/"},
              {"concurrentDownloads", 2},
              {"extras",
               {{"danmaku", true},
                {"danmakuXml", true},
                {"danmakuSeconds", 12},
                {"danmakuOpacity", 0.5},
                {"subtitles", "embed"},
                {"cover", "file"}}},
              {"theme", {{"accent", "紫"}}}};
}

DownloadOptions users_options() {
  DownloadOptions options{Quality::up_to_720, {CookieMode::browser, "chrome", "Work", ""}, "socks5://127.0.0.1:1080"};
  // The fields go by position: danmaku, its XML, seconds, opacity, subtitles, cover. Swapping the
  // two placements at the end would still compile, so keep them in step with users_file().
  options.extras = DownloadExtras{true, true, 12, 0.5, ExtraPlacement::embed, ExtraPlacement::file};
  return options;
}

TEST(SettingsStore, MissingFileGivesTheDefaultsAndCreatesNothing) {
  TempFolder folder;
  SettingsStore store(folder / "settings.json");
  Json expected = default_settings();
  expected["concurrentDownloads"] = 3;
  expected["extras"] = default_extras();
  EXPECT_EQ(store.record(), expected);
  EXPECT_EQ(store.options(), DownloadOptions{});
  EXPECT_EQ(store.update_settings(), UpdateSettings{});
  EXPECT_EQ(store.concurrent_downloads(), 3);
  EXPECT_TRUE(store.reset_keys().empty());
  EXPECT_TRUE(store.kept_aside().empty());
  // Reading alone must not write: the folder stays empty until something is saved.
  EXPECT_TRUE(entry_names(folder.path()).empty());
}

// Each key with a value of the wrong type, out of range or outside its set: that key
// takes its default and is named, every other key keeps the user's value, and the
// next save writes the user's values back with the key repaired.
TEST(SettingsStore, AnUnusableValueResetsOnlyItsOwnKey) {
  struct Case {
    std::string key;  // as reset_keys() names it
    Json value;
  };
  // Near misses show that nothing is converted or rounded: the number 1080 is refused although the
  // text "1080" is a quality, and "2" and 2.5 are refused as a count. 0 and 6 lie just outside the
  // count's limits of 1 to 5. A null counts as unusable, not as missing. The paths that start with
  // kRoot are absolute, so that only the dollar sign or the line break can be what is refused.
  const std::vector<Case> cases = {
      {"quality", 1080},
      {"quality", "4k"},
      {"cookies.mode", "cloud"},
      {"cookies.mode", nullptr},
      {"cookies.browser", "safari"},
      {"cookies.browser", "chrome+kwallet"},
      {"cookies.profile", "p::work"},
      {"cookies.profile", ":p"},
      {"cookies.profile", "$HOME"},
      {"cookies.profile", 1},
      {"cookies.file", "cookies.txt"},
      {"cookies.file", kRoot + "/home/$USER/c.txt"},
      {"cookies.file", kRoot + "/c\n.txt"},
      {"proxy", "http://u:p@127.0.0.1:8080"},
      {"proxy", "http://127.0.0.1"},
      {"proxy", 8080},
      {"autoUpdate", "no"},
      {"releaseMirror", "http://mirror.example"},
      {"concurrentDownloads", "2"},
      {"concurrentDownloads", 0},
      {"concurrentDownloads", 6},
      {"concurrentDownloads", 2.5},
      {"extras.danmaku", 1},
      {"extras.danmakuXml", "yes"},
      {"extras.danmakuSeconds", 1},
      {"extras.danmakuSeconds", 21},
      {"extras.danmakuSeconds", "8"},
      {"extras.danmakuOpacity", 0},
      {"extras.danmakuOpacity", 1.5},
      {"extras.subtitles", "burn"},
      {"extras.cover", true},
  };
  // Taken from what the page is told, which has a default for every key used in the cases.
  const Json defaults = describe_settings()["defaults"];
  for (const auto& c : cases) {
    const std::string where = c.key + " = " + c.value.dump();
    TempFolder folder;
    const fs::path file = folder / "settings.json";
    const auto dot = c.key.find('.');
    // Turns the reported name into a JSON pointer: "cookies.mode" becomes "/cookies/mode", and
    // "proxy", having no dot, becomes "/proxy".
    const Json::json_pointer pointer(
        "/" + (dot == std::string::npos ? c.key : c.key.substr(0, dot) + "/" + c.key.substr(dot + 1)));
    Json stored = users_file();
    stored[pointer] = c.value;
    write_bytes(file, stored.dump());

    SettingsStore store(file);
    // The whole list is compared, so a second key reset along with the damaged one fails the case.
    EXPECT_EQ(store.reset_keys(), std::vector<std::string>{c.key}) << where;
    Json expected = users_file();
    expected[pointer] = defaults[pointer];
    EXPECT_EQ(store.record(), expected) << where;
    EXPECT_TRUE(store.kept_aside().empty()) << where;

    // The user's other values reach the downloads.
    const DownloadOptions options = store.options();
    // Each check below is left out where the case damaged what it looks at. Cookies and extras are
    // compared as whole groups, so one bad member rules out the check of its group.
    if (c.key != "proxy") {
      EXPECT_EQ(options.proxy, "socks5://127.0.0.1:1080") << where;
    }
    if (!c.key.starts_with("cookies.") && c.key != "quality") {
      EXPECT_EQ(options.cookies, users_options().cookies) << where;
    }
    if (!c.key.starts_with("extras.")) {
      EXPECT_EQ(options.extras, users_options().extras) << where;
    }
    if (c.key != "concurrentDownloads") {
      EXPECT_EQ(store.concurrent_downloads(), 2) << where;
    }
    if (c.key != "autoUpdate") {
      EXPECT_FALSE(store.update_settings().automatic) << where;
    }

    // A save from the page, which sends back what it was shown with one change.
    Json from_page = store.record();
    // Neither the user's "720" nor the default "compat", so the value can only have come from this
    // save, even in the cases that damage the quality.
    from_page["quality"] = "480";
    ASSERT_TRUE(store.save(from_page)) << where;
    expected["quality"] = "480";
    EXPECT_EQ(Json::parse(read_bytes(file)), expected) << where;
    // The same store forgets its report once the repaired values are on disk, without being opened
    // again.
    EXPECT_TRUE(store.reset_keys().empty()) << where;
    EXPECT_EQ(SettingsStore(file).record(), expected) << where;
  }
}

// With text in place of the group, none of its settings can be read, so all four are named one by
// one rather than as "cookies". The extras beside it are a proper object that merely lacks
// members, and those are not named.
TEST(SettingsStore, AGroupThatIsNoObjectResetsEachOfItsSettings) {
  TempFolder folder;
  const fs::path file = folder / "settings.json";
  write_bytes(file, R"({"cookies": "firefox", "quality": "best", "extras": {"danmaku": true}})");
  SettingsStore store(file);
  EXPECT_EQ(store.reset_keys(),
            (std::vector<std::string>{"cookies.mode", "cookies.browser", "cookies.profile", "cookies.file"}));
  EXPECT_EQ(store.options().quality, Quality::best);
  EXPECT_TRUE(store.options().extras.danmaku);
  EXPECT_EQ(store.record()["cookies"], default_settings()["cookies"]);
}

// Each value is acceptable alone; it is the pair that cannot work. The mode is the key that gives
// way and is named, not the empty file, and the quality beside it is kept.
TEST(SettingsStore, TheFileModeWithoutAFileFallsBackToNoLogin) {
  TempFolder folder;
  const fs::path file = folder / "settings.json";
  write_bytes(file, record("file", "firefox", "", "", "best").dump());
  SettingsStore store(file);
  EXPECT_EQ(store.reset_keys(), std::vector<std::string>{"cookies.mode"});
  EXPECT_EQ(store.options(), (DownloadOptions{Quality::best, {}}));
}

TEST(SettingsStore, MissingKeysTakeTheirDefaultsAndAreNotReported) {
  TempFolder folder;
  const fs::path file = folder / "settings.json";
  write_bytes(file, R"({"quality": "720", "cookies": {"mode": "browser"}, "extras": {"cover": "embed"}})");
  SettingsStore store(file);
  EXPECT_TRUE(store.reset_keys().empty());
  // The file's own key stands first, followed by the defaults for the members it lacks.
  const Json extras{{"cover", "embed"},    {"danmaku", false},      {"danmakuXml", false},
                    {"danmakuSeconds", 8}, {"danmakuOpacity", 0.8}, {"subtitles", "off"}};
  // Missing extras, cookie members and the download count are filled in, but an absent proxy,
  // autoUpdate or releaseMirror stays absent from the record.
  EXPECT_EQ(store.record(),
            (Json{{"quality", "720"},
                  {"cookies", {{"mode", "browser"}, {"browser", "firefox"}, {"profile", ""}, {"file", ""}}},
                  {"extras", extras},
                  {"concurrentDownloads", 3}}));
  DownloadOptions expected{Quality::up_to_720, {CookieMode::browser, "firefox", "", ""}};
  expected.extras.cover = ExtraPlacement::embed;
  EXPECT_EQ(store.options(), expected);
}

TEST(SettingsStore, EveryValueOfTheUsersFileReachesItsReader) {
  TempFolder folder;
  const fs::path file = folder / "settings.json";
  write_bytes(file, users_file().dump());
  SettingsStore store(file);
  EXPECT_TRUE(store.reset_keys().empty());
  EXPECT_EQ(store.record(), users_file());
  EXPECT_EQ(store.options(), users_options());
  // The one "proxy" key feeds two readers: the downloads through options() and the updater through
  // here.
  EXPECT_EQ(store.update_settings(),
            (UpdateSettings{false, "https://mirror.example/yt-dlp/", "socks5://127.0.0.1:1080"}));
  EXPECT_EQ(store.concurrent_downloads(), 2);
}

// Files that hold no record are moved aside, once each, under a name of their own; the
// defaults apply and the next save writes a new file.
TEST(SettingsStore, AFileThatHoldsNoRecordIsKeptAside) {
  // In order: a byte order mark before sound JSON, a byte that is not UTF-8, a text cut short, an
  // empty file, no JSON at all, two values in one file, and two that are well-formed JSON but
  // arrays, the last nested 600 deep. Being valid JSON is not enough; the top level must be an
  // object.
  const std::vector<std::string> cases = {
      "\xEF\xBB\xBF{\"quality\": \"best\"}",
      "{\"quality\": \"caf\xe9\"}",
      "{\"quality\": \"be",
      "",
      "garbage",
      "{} {}",
      "[\"best\"]",
      std::string(600, '[') + std::string(600, ']'),
  };
  for (const auto& bytes : cases) {
    // Keeps the failure message short for the case of 1200 brackets.
    const std::string where = bytes.substr(0, 20);
    TempFolder folder;
    const fs::path file = folder / "settings.json";
    write_bytes(file, bytes);
    SettingsStore store(file);
    EXPECT_EQ(store.options(), DownloadOptions{}) << where;
    EXPECT_TRUE(store.reset_keys().empty()) << where;
    const fs::path aside = store.kept_aside();
    ASSERT_FALSE(aside.empty()) << where;
    EXPECT_EQ(aside.parent_path(), folder.path()) << where;
    EXPECT_TRUE(aside.filename().string().starts_with("settings.json.broken-")) << where;
    // The bytes are kept exactly, so the user can still recover settings from them by hand.
    EXPECT_EQ(read_bytes(aside), bytes) << where;
    EXPECT_FALSE(fs::exists(file)) << where;

    // A record with a single key is enough for a save; it need not name the others.
    ASSERT_TRUE(store.save(Json{{"proxy", "http://127.0.0.1:8080"}})) << where;
    EXPECT_EQ(SettingsStore(file).update_settings().proxy, "http://127.0.0.1:8080") << where;
    // The new settings file and the one kept aside; the save leaves no working file behind.
    EXPECT_EQ(entry_names(folder.path()).size(), 2u) << where;
  }
}

// The three files are set aside in quick succession, so a name built from a coarse clock alone
// would repeat, and a later file could then replace an earlier one.
TEST(SettingsStore, EachFileKeptAsideGetsANameOfItsOwn) {
  TempFolder folder;
  const fs::path file = folder / "settings.json";
  std::vector<fs::path> asides;
  for (const char* bytes : {"one", "two", "three"}) {
    write_bytes(file, bytes);
    asides.push_back(SettingsStore(file).kept_aside());
    ASSERT_FALSE(asides.back().empty());
    EXPECT_EQ(read_bytes(asides.back()), bytes);
  }
  EXPECT_NE(asides[0], asides[1]);
  EXPECT_NE(asides[1], asides[2]);
  EXPECT_NE(asides[0], asides[2]);
}

// A folder is not treated like a file without a record: it is neither moved nor reported, the
// defaults apply, and save() tells of the failure by returning false.
TEST(SettingsStore, AFolderInThePlaceOfTheFileIsLeftAndNothingSaves) {
  TempFolder folder;
  fs::create_directory(folder / "settings.json");
  SettingsStore store(folder / "settings.json");
  EXPECT_EQ(store.options(), DownloadOptions{});
  EXPECT_TRUE(store.kept_aside().empty());
  EXPECT_FALSE(store.save(default_settings()));
  EXPECT_TRUE(fs::is_directory(folder / "settings.json"));
}

TEST(SettingsStore, RefusedRecordsLeaveTheFileAndTheStore) {
  TempFolder folder;
  const fs::path file = folder / "settings.json";
  SettingsStore store(file);
  ASSERT_TRUE(store.save(users_file()));
  const std::string before = read_bytes(file);
  // Covers a top level that is no object, single bad values, a group that is no object, and the
  // file mode without a file. Reading repairs such values, but saving is stricter: one bad value
  // refuses the whole record, and neither the file nor the values in memory change.
  for (const Json& bad : {Json::array(), Json("best"), Json{{"quality", 1080}}, Json{{"concurrentDownloads", "2"}},
                          Json{{"extras", "all"}}, Json(record("file", "firefox", "", "", "best"))}) {
    EXPECT_FALSE(store.save(bad)) << bad.dump();
    EXPECT_EQ(read_bytes(file), before) << bad.dump();
    EXPECT_EQ(store.record(), users_file()) << bad.dump();
  }
}

TEST(SettingsStore, ASaveKeepsTheKeysTheRecordLacksAndUnknownOnes) {
  TempFolder folder;
  const fs::path file = folder / "settings.json";
  Json stored = users_file();
  // An unknown key inside a group, unlike "theme", which stands at the top level.
  stored["cookies"]["note"] = "kept";
  write_bytes(file, stored.dump());
  SettingsStore store(file);
  // A page that knows only the cookies and the quality.
  const Json from_page = record("browser", "chromium", "Default", "", "480");
  ASSERT_TRUE(store.save(from_page));
  Json expected = users_file();
  // The page's cookies replace the stored group as a whole, so the note inside it is gone.
  // Top-level keys the page did not send, such as the proxy, the extras and the unknown theme,
  // stay as they were.
  expected["cookies"] = from_page["cookies"];
  expected["quality"] = "480";
  EXPECT_EQ(store.record(), expected);
  EXPECT_EQ(SettingsStore(file).record(), expected);
  // Compares bytes, not values, so the layout of the written file is fixed too: it is the one
  // format_history() gives.
  EXPECT_EQ(read_bytes(file), history::format_history(expected));
}

// The store reads the file when made and after its own saves, never per call.
TEST(SettingsStore, AChangeBehindTheStoresBackCountsFromTheNextOpening) {
  TempFolder folder;
  const fs::path file = folder / "settings.json";
  write_bytes(file, R"({"proxy": "http://127.0.0.1:1"})");
  // Unlike a store made directly, one made by open() is also what shared() hands out for this
  // file.
  auto store = SettingsStore::open(file);
  write_bytes(file, R"({"proxy": "http://127.0.0.1:2", "quality": "best"})");
  EXPECT_EQ(store->update_settings().proxy, "http://127.0.0.1:1");
  // The first file had no quality, so the default shows; "best" came too late to be read.
  EXPECT_EQ(store->options().quality, Quality::compat);
  EXPECT_EQ(SettingsStore::shared(file), store);
  // Its own save writes what it holds, not what it did not read.
  ASSERT_TRUE(store->save(Json{{"concurrentDownloads", 4}}));
  // The save lays the new count over the values held since opening. The proxy goes back to port 1,
  // and the "best" written in between is lost.
  EXPECT_EQ(Json::parse(read_bytes(file)), (Json{{"concurrentDownloads", 4}, {"proxy", "http://127.0.0.1:1"}}));

  // A new opening reads the file anew and is the one shared from then on.
  write_bytes(file, R"({"proxy": "http://127.0.0.1:3"})");
  // The earlier store is still alive here, yet open() does not hand it out again.
  auto reopened = SettingsStore::open(file);
  EXPECT_EQ(reopened->update_settings().proxy, "http://127.0.0.1:3");
  EXPECT_EQ(SettingsStore::shared(file), reopened);
}

TEST(SettingsStore, ThePageLearnsEveryDefaultLimitAndName) {
  const Json described = describe_settings();
  // default_settings() alone does not serve as the expected value here, so the remaining defaults
  // are set by hand. Some of them, such as the empty proxy, do not appear in the record of a
  // missing file.
  Json defaults = default_settings();
  defaults["proxy"] = "";
  defaults["autoUpdate"] = true;
  defaults["releaseMirror"] = "";
  defaults["concurrentDownloads"] = 3;
  defaults["extras"] = default_extras();
  EXPECT_EQ(described["defaults"], defaults);
  // Ties the number the page shows to the one a default-made DownloadExtras carries, so the two
  // cannot drift apart.
  EXPECT_EQ(described["defaults"]["extras"]["danmakuSeconds"], DownloadExtras{}.danmaku_seconds);
  EXPECT_EQ(described["limits"]["concurrentDownloads"], (Json{{"low", 1}, {"high", 5}}));
  EXPECT_EQ(described["limits"]["extras.danmakuOpacity"], (Json{{"low", 0.1}, {"high", 1}}));
  EXPECT_EQ(described["limits"]["quality"]["choices"], (Json{"compat", "best", "1080", "720", "480"}));
  // One quality, four cookie settings, proxy, autoUpdate, releaseMirror, the download count and
  // six extras make 15. A new setting with a name needs this count raised.
  EXPECT_EQ(described["names"].size(), 15u);
  for (const auto& [key, name] : described["names"].items()) EXPECT_FALSE(name.get<std::string>().empty()) << key;
}

}  // namespace
}  // namespace velmo::settings
