/*
 * Compares the argument lists the engine builds for yt-dlp with expected ones, element by element,
 * so order matters as much as content. Most expected lists come from ytdlp_then, which places the
 * program's own words and the platform's UTF-8 options first; the literals in a test therefore
 * begin after those. The common layout is the run's own options, then the proxy, then the cookies,
 * and the link last. Two tables, one of qualities and one of cookie sources, are crossed to check
 * that layout for probing, parts listing, audio and video. The tests share only constants, so they
 * can run in any order.
 */
#include "engine/commands.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>

#include "support/platform_expectations.hpp"

namespace velmo {
namespace {

using testing::kSeparator;
// kCookieRows builds paths from this while the globals are being initialised, so the string behind
// the reference has to be constructed before that table is.
const std::string& kRoot = testing::kAbsoluteRoot;

// yt-dlp's command, this platform's options for UTF-8 output, then `rest`.
CommandLine ytdlp_then(const ToolCommand& ytdlp, const CommandLine& rest) {
  // Copies the whole argv, since the program may be more than one word: {"python3",
  // "/v/__main__.py"} with {"-U"} gives python3, the script, the UTF-8 options and then -U.
  CommandLine command = ytdlp.argv;
  for (const std::string& option : testing::ytdlp_utf8_options()) command.push_back(option);
  command.insert(command.end(), rest.begin(), rest.end());
  return command;
}

// Adds the separator and nothing else. Percent signs are not doubled here, so a caller that
// expects an escaped folder writes it escaped, as in "/o%%ut".
std::string in_folder(const std::string& folder, const std::string& name) { return folder + kSeparator + name; }

// With no options given there is no -f, proxy or cookie argument. The template makes yt-dlp print
// title, duration and resolution on one line, divided by "|".
TEST(Commands, Probe) {
  EXPECT_EQ(probe_command("/opt/yt-dlp", "https://h/v"),
            ytdlp_then("/opt/yt-dlp",
                       {"--skip-download", "--print", "%(title)s|%(duration)s|%(resolution)s", "https://h/v"}));
}

// Every run of yt-dlp reads its output as UTF-8: its version and its own update too.
TEST(Commands, OtherRunsOfYtdlp) {
  EXPECT_EQ(ytdlp_command("/opt/yt-dlp", {"--version"}), ytdlp_then("/opt/yt-dlp", {"--version"}));
  // A tool of two words, where a plain path makes a tool of one. Both words have to stay ahead of
  // every option, or python3 would take the options for its own.
  const ToolCommand managed(CommandLine{"python3", "/v/__main__.py"});
  EXPECT_EQ(ytdlp_command(managed, {"-U"}), ytdlp_then(managed, {"-U"}));
}

// The flat playlist keeps yt-dlp from extracting each part in turn, and the dumped pages are the
// output that is wanted, so there is no --print.
TEST(Commands, PartsListing) {
  EXPECT_EQ(parts_listing_command("/opt/yt-dlp", "https://h/v"),
            ytdlp_then("/opt/yt-dlp", {"--skip-download", "--flat-playlist", "--dump-pages", "https://h/v"}));
}

// Unlike the parts listing, this one is limited to 5000 entries. The limit stands before
// --dump-pages, and the proxy and cookies keep their usual place before the link.
TEST(Commands, ListPagesForTheTitles) {
  DownloadOptions options;
  options.proxy = "http://127.0.0.1:8080";
  // The fields are mode, browser, profile and file. An account's cookies reach yt-dlp as a file
  // through --cookies, just as in file mode; browser and profile stay empty.
  options.cookies = {CookieMode::account, "", "", "/d/account/in-use/download-1.cookies"};
  EXPECT_EQ(list_pages_command("yt-dlp", "https://space.bilibili.com/1/video", options),
            ytdlp_then("yt-dlp", {"--skip-download", "--flat-playlist", "--playlist-end", "5000", "--dump-pages",
                                  "--proxy", "http://127.0.0.1:8080", "--cookies",
                                  "/d/account/in-use/download-1.cookies", "https://space.bilibili.com/1/video"}));
}

// The "j" conversion prints the chosen fields of each entry as one JSON object per line, the form
// list_listing reads. The end at 5000 equals the cap that list_listing puts on its entries, so
// neither side asks for more than the other keeps.
TEST(Commands, ListListing) {
  const CommandLine flat{"--flat-playlist", "--playlist-end", "5000", "--print",
                         "%(.{url,webpage_url,playlist_index,title,duration,playlist_title})j"};
  CommandLine plain = flat;
  plain.push_back("https://space.bilibili.com/1/video");
  EXPECT_EQ(list_listing_command("/opt/yt-dlp", "https://space.bilibili.com/1/video"),
            ytdlp_then("/opt/yt-dlp", plain));

  DownloadOptions options;
  options.proxy = "socks5://127.0.0.1:1080";
  options.cookies = {CookieMode::file, "", "", "/c/cookies.txt"};
  options.quality = Quality::best;  // a listing fetches no format
  // Quality::best is set in the options, yet the expected list holds no -f. Only the proxy and the
  // cookies are added between the shared head and the link.
  CommandLine with = flat;
  with.insert(with.end(), {"--proxy", "socks5://127.0.0.1:1080", "--cookies", "/c/cookies.txt", "L"});
  const ToolCommand managed(CommandLine{"python3", "/v/__main__.py"});
  EXPECT_EQ(list_listing_command(managed, "L", options), ytdlp_then(managed, with));
}

// for_playlist_item has to be given the same options the command was built with, because they tell
// how many arguments at the end must stay last. Each kind of command is tried both with and
// without a proxy and cookies.
TEST(Commands, AnItemOfTheLinkRightBeforeTheProxyCookiesAndLink) {
  DownloadOptions plain;
  DownloadOptions routed;
  routed.proxy = "http://127.0.0.1:8080";
  routed.cookies = {CookieMode::file, "", "", "/c/cookies.txt"};
  for (const DownloadOptions* options : {&plain, &routed}) {
    const CommandLine commands[] = {probe_command("yt-dlp", "L", *options),
                                    audio_command("yt-dlp", "/o", "L", *options),
                                    video_command("yt-dlp", "ff", "/o", "L", *options)};
    for (const CommandLine& command : commands) {
      SCOPED_TRACE(command.front() + " " + command.back());
      // Item 0 means no particular item, and the command comes back unchanged.
      EXPECT_EQ(for_playlist_item(command, *options, 0), command);
      CommandLine expected = command;
      // The proxy (2), the cookies (2) and the link stay last.
      const std::size_t kept = options == &plain ? 1 : 5;
      // Without options, {..., "L"} becomes {..., "--playlist-items", "12", "L"}. With both
      // options set, the pair goes in five places from the end, right before "--proxy".
      expected.insert(expected.end() - static_cast<std::ptrdiff_t>(kept), {"--playlist-items", "12"});
      EXPECT_EQ(for_playlist_item(command, *options, 12), expected);
    }
  }
}

// The comma in the template gives alternatives: the playlist's page address if there is one,
// otherwise the entry's own. Only the first item is looked at, so at most one line is expected.
TEST(Commands, PostVideo) {
  DownloadOptions options;
  options.proxy = "socks5://127.0.0.1:1080";
  EXPECT_EQ(post_video_command("yt-dlp", "https://t.bilibili.com/1", options),
            ytdlp_then("yt-dlp",
                       {"--flat-playlist", "--playlist-items", "1", "--print", "%(playlist_webpage_url,webpage_url)s",
                        "--proxy", "socks5://127.0.0.1:1080", "https://t.bilibili.com/1"}));
}

// No -f, --no-mtime or --windows-filenames here, unlike the video command. --newline puts each
// progress report on a line of its own, so the output can be read line by line.
TEST(Commands, Audio) {
  EXPECT_EQ(audio_command("yt-dlp", "/out", "L"),
            ytdlp_then("yt-dlp", {"-x", "--audio-format", "mp3", "--audio-quality", "0", "--newline", "--progress",
                                  "-o", in_folder("/out", "%(title)s.%(ext)s"), "L"}));
}

// An empty ffmpeg path leaves --ffmpeg-location out altogether instead of passing an empty value.
// A path that is set goes ahead of all the download options.
TEST(Commands, VideoWithAndWithoutFfmpeg) {
  // This is the compat quality, which the overload without options uses. yt-dlp tries the
  // alternatives between slashes from left to right: avc1 video with m4a audio, mp4 with m4a, any
  // pair of streams, and last a single file holding both.
  const CommandLine tail{"-f",
                         "bv*[vcodec^=avc1]+ba[ext=m4a]/bv*[ext=mp4]+ba[ext=m4a]/bv*+ba/b",
                         "--merge-output-format",
                         "mp4",
                         "--no-mtime",
                         "--windows-filenames",
                         "--newline",
                         "--progress",
                         "-o",
                         in_folder("/out", "%(title)s.%(ext)s"),
                         "L"};
  EXPECT_EQ(video_command("yt-dlp", "", "/out", "L"), ytdlp_then("yt-dlp", tail));

  CommandLine with{"--ffmpeg-location", "/opt/ffmpeg.exe"};
  with.insert(with.end(), tail.begin(), tail.end());
  EXPECT_EQ(video_command("yt-dlp", "/opt/ffmpeg.exe", "/out", "L"), ytdlp_then("yt-dlp", with));
}

// What each extra adds to a video download, between the output template and the
// proxy, cookies and link; the danmaku is never in it (it has a run of its own).
TEST(Commands, ExtrasOfAVideoDownload) {
  struct Case {
    DownloadExtras extras;
    CommandLine added;
  };
  // Designated initialisers must follow the order in which DownloadExtras declares its fields. The
  // last row shows the order of the added arguments: those for subtitles come before those for the
  // cover, and danmaku adds nothing.
  const Case cases[] = {
      {{}, {}},
      {{.danmaku = true, .keep_danmaku_xml = true}, {}},
      {{.subtitles = ExtraPlacement::file}, {"--write-subs", "--sub-langs", "all,-danmaku"}},
      {{.subtitles = ExtraPlacement::embed}, {"--embed-subs", "--sub-langs", "all,-danmaku"}},
      {{.cover = ExtraPlacement::file}, {"--write-thumbnail", "--convert-thumbnails", "jpg"}},
      {{.cover = ExtraPlacement::embed}, {"--embed-thumbnail"}},
      {{.danmaku = true, .subtitles = ExtraPlacement::embed, .cover = ExtraPlacement::file},
       {"--embed-subs", "--sub-langs", "all,-danmaku", "--write-thumbnail", "--convert-thumbnails", "jpg"}},
  };
  for (const auto& c : cases) {
    DownloadOptions options{Quality::compat, {CookieMode::file, "", "", "/c.txt"}, "http://127.0.0.1:8080"};
    options.extras = c.extras;
    // The starting point is the engine's own command without extras, so this test checks only what
    // the extras add and where; VideoWithAndWithoutFfmpeg has the literal contents.
    CommandLine plain =
        video_command("yt-dlp", "", "/out", "L", DownloadOptions{Quality::compat, options.cookies, options.proxy});
    const CommandLine tail{"--proxy", "http://127.0.0.1:8080", "--cookies", "/c.txt", "L"};
    // Takes the last five arguments off, so that the extras can be appended after the output
    // template and the tail put back. This relies on the command ending in exactly these five,
    // which AProxyComesBeforeTheCookiesOfEveryCommand checks.
    plain.erase(plain.end() - static_cast<std::ptrdiff_t>(tail.size()), plain.end());
    plain.insert(plain.end(), c.added.begin(), c.added.end());
    plain.insert(plain.end(), tail.begin(), tail.end());
    EXPECT_EQ(video_command("yt-dlp", "", "/out", "L", options), plain);
    // Audio downloads keep no extras.
    EXPECT_EQ(audio_command("yt-dlp", "/out", "L", options),
              audio_command("yt-dlp", "/out", "L", DownloadOptions{Quality::compat, options.cookies, options.proxy}));
  }
}

// The folder's "%" is doubled while the given name goes in as it is, followed by the extension
// field. Quality::best adds no -f, as --skip-download fetches no video. --windows-filenames is
// passed as in the video command, so yt-dlp applies the same naming rules to both files.
TEST(Commands, DanmakuRunNamesItsFileAsTheVideoIsNamed) {
  DownloadOptions options{Quality::best, {CookieMode::file, "", "", "/c.txt"}};
  EXPECT_EQ(danmaku_command("yt-dlp", "/o%ut", "L", options, "名 (2)"),
            ytdlp_then("yt-dlp", {"--skip-download", "--write-subs", "--sub-langs", "danmaku", "--no-mtime",
                                  "--windows-filenames", "-o", in_folder("/o%%ut", "名 (2).%(ext)s"), "--cookies",
                                  "/c.txt", "L"}));
}

// yt-dlp turns "%%" back into "%", so each sign in the folder is doubled, even in a folder already
// named "%%", which becomes "%%%%". A folder that ends in a separator does not get a second one.
TEST(Commands, FolderPercentSignsStayLiteralInTheTemplate) {
  EXPECT_EQ(output_template("/home/u/100%(id)s"), in_folder("/home/u/100%%(id)s", "%(title)s.%(ext)s"));
  EXPECT_EQ(output_template("%%"), in_folder("%%%%", "%(title)s.%(ext)s"));
  EXPECT_EQ(output_template(std::string("out") + kSeparator), in_folder("out", "%(title)s.%(ext)s"));
  EXPECT_EQ(output_template("相对 目录"), in_folder("相对 目录", "%(title)s.%(ext)s"));
}

// Every quality with its literal format expression and merge containers.
struct QualityRow {
  Quality quality;
  const char* format;
  // The value for --merge-output-format. Containers between slashes are in order of preference, so
  // "mp4/mkv" falls back to mkv when the streams do not fit into mp4.
  const char* containers;
};
// Needs one row for each quality the engine offers; the table test compares the counts. In the
// rows with a height limit, every alternative repeats the limit, including the final single file.
// An alternative without it would let a larger video through once the earlier ones found nothing.
const QualityRow kQualityRows[] = {
    {Quality::compat, "bv*[vcodec^=avc1]+ba[ext=m4a]/bv*[ext=mp4]+ba[ext=m4a]/bv*+ba/b", "mp4"},
    {Quality::best, "bv*+ba/b", "mkv"},
    {Quality::up_to_1080,
     "bv*[height<=1080][vcodec^=avc1]+ba[ext=m4a]/bv*[height<=1080][vcodec^=avc1]+ba/bv*[height<=1080]+ba/"
     "b[height<=1080]",
     "mp4/mkv"},
    {Quality::up_to_720,
     "bv*[height<=720][vcodec^=avc1]+ba[ext=m4a]/bv*[height<=720][vcodec^=avc1]+ba/bv*[height<=720]+ba/b[height<=720]",
     "mp4/mkv"},
    {Quality::up_to_480,
     "bv*[height<=480][vcodec^=avc1]+ba[ext=m4a]/bv*[height<=480][vcodec^=avc1]+ba/bv*[height<=480]+ba/b[height<=480]",
     "mp4/mkv"},
};

// The arguments are either empty or an option followed by its value. The table test reads
// arguments[1] for its trace whenever the list is not empty, so a row with just one argument would
// be read out of range.
struct CookieRow {
  CookieSource cookies;
  CommandLine arguments;
};
// Each source here must also pass is_usable. A profile is joined to its browser by one colon, and
// a single colon inside it is allowed: "vivaldi:a+b:c". The percent sign in a cookie path stays
// single, because that path is not an output template.
const CookieRow kCookieRows[] = {
    {{}, {}},
    {{CookieMode::browser, "firefox", "", ""}, {"--cookies-from-browser", "firefox"}},
    {{CookieMode::browser, "chrome", "Profile 1", ""}, {"--cookies-from-browser", "chrome:Profile 1"}},
    {{CookieMode::browser, "vivaldi", "a+b:c", ""}, {"--cookies-from-browser", "vivaldi:a+b:c"}},
    {{CookieMode::file, "", "", kRoot + "/home/u/100%(id)s/cookies.txt"},
     {"--cookies", kRoot + "/home/u/100%(id)s/cookies.txt"}},
    {{CookieMode::file, "", "", kRoot + "/-x/c.txt"}, {"--cookies", kRoot + "/-x/c.txt"}},
    {{CookieMode::account, "", "", kRoot + "/data/account/session.cookies"},
     {"--cookies", kRoot + "/data/account/session.cookies"}},
};

// An empty part adds nothing, not even an empty argument. That lets a row without a format or
// cookies be joined the same way as the others.
CommandLine joined(std::initializer_list<CommandLine> parts) {
  CommandLine all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Crosses five qualities with seven cookie sources, 35 combinations, and builds each command for
// every one of them.
TEST(Commands, EveryQualityCookieAndModeTable) {
  // Fails when a quality is offered but has no row above. It stops the test at once, since the
  // loops would otherwise pass without covering that quality.
  ASSERT_EQ(quality_choices().size(), std::size(kQualityRows));
  for (const auto& q : kQualityRows) {
    for (const auto& c : kCookieRows) {
      const DownloadOptions options{q.quality, c.cookies};
      SCOPED_TRACE(std::string(q.format) + " / " + (c.arguments.empty() ? "" : c.arguments[1]));
      ASSERT_TRUE(is_usable(c.cookies));
      EXPECT_EQ(cookie_arguments(c.cookies), c.arguments);

      // Compat names no format when probing or listing parts, though a video download does pass
      // its expression. The other qualities pass theirs in all three.
      const CommandLine probe_format = q.quality == Quality::compat ? CommandLine{} : CommandLine{"-f", q.format};
      const CommandLine probe_head =
          ytdlp_then("Y", {"--skip-download", "--print", "%(title)s|%(duration)s|%(resolution)s"});
      EXPECT_EQ(probe_command("Y", "L", options), joined({probe_head, probe_format, c.arguments, {"L"}}));
      // The final true drops the format for every quality but keeps the cookies and the link. For
      // compat the result equals that of the call before.
      EXPECT_EQ(probe_command("Y", "L", options, true), joined({probe_head, c.arguments, {"L"}}));
      const CommandLine listing_head = ytdlp_then("Y", {"--skip-download", "--flat-playlist", "--dump-pages"});
      EXPECT_EQ(parts_listing_command("Y", "L", options), joined({listing_head, probe_format, c.arguments, {"L"}}));
      EXPECT_EQ(parts_listing_command("Y", "L", options, true), joined({listing_head, c.arguments, {"L"}}));

      // The expected command is the same for every quality: only the cookies change an audio
      // download.
      EXPECT_EQ(audio_command("Y", "/out", "L", options),
                joined({ytdlp_then("Y", {"-x", "--audio-format", "mp3", "--audio-quality", "0", "--newline",
                                         "--progress", "-o", in_folder("/out", "%(title)s.%(ext)s")}),
                        c.arguments,
                        {"L"}}));

      const CommandLine video_tail{"-f",
                                   q.format,
                                   "--merge-output-format",
                                   q.containers,
                                   "--no-mtime",
                                   "--windows-filenames",
                                   "--newline",
                                   "--progress",
                                   "-o",
                                   in_folder("/out", "%(title)s.%(ext)s")};
      EXPECT_EQ(video_command("Y", "", "/out", "L", options),
                joined({ytdlp_then("Y", {}), video_tail, c.arguments, {"L"}}));
      EXPECT_EQ(video_command("Y", "/f/ffmpeg", "/out", "L", options),
                joined({ytdlp_then("Y", {"--ffmpeg-location", "/f/ffmpeg"}), video_tail, c.arguments, {"L"}}));
    }
  }
}

// Ties the overloads to each other only. What the commands contain is checked with literals in the
// tests for probing, parts listing, audio and video.
TEST(Commands, DefaultOptionsGiveTheOriginalCommands) {
  EXPECT_EQ(probe_command("Y", "L", DownloadOptions{}), probe_command("Y", "L"));
  EXPECT_EQ(parts_listing_command("Y", "L", DownloadOptions{}), parts_listing_command("Y", "L"));
  EXPECT_EQ(audio_command("Y", "/o", "L", DownloadOptions{}), audio_command("Y", "/o", "L"));
  EXPECT_EQ(video_command("Y", "F", "/o", "L", DownloadOptions{}), video_command("Y", "F", "/o", "L"));
}

// A key has to match exactly: "BEST" and "1080p" give no quality, and neither does an empty key.
// The list of choices begins with compat, the quality that default options give.
TEST(Commands, QualityKeys) {
  const std::pair<const char*, std::optional<Quality>> cases[] = {
      {"compat", Quality::compat}, {"best", Quality::best},     {"1080", Quality::up_to_1080},
      {"720", Quality::up_to_720}, {"480", Quality::up_to_480}, {"", std::nullopt},
      {"BEST", std::nullopt},      {"1080p", std::nullopt},     {"360", std::nullopt},
  };
  for (const auto& [key, quality] : cases) EXPECT_EQ(quality_from_key(key), quality) << key;
  EXPECT_EQ(quality_choices().front().quality, Quality::compat);
}

// yt-dlp reads a browser argument as a name, "+" and a keyring, ":" and a profile, "::" and a
// container. A profile ":a" would become "firefox::a", which names a container, so it is refused,
// as is a keyring in the browser's name. "$" and a leading "~" are refused because they could be
// expanded to something else.
TEST(Commands, CookieSourcesThatYtDlpWouldReadDifferentlyAreNotUsable) {
  // Cookie files, the account's too, need an absolute path without "$". The path with a zero byte
  // is built with an explicit length, as a plain literal would end at that byte. Mode none does
  // not look at the other fields, so its nonsense values still count as usable.
  const std::pair<CookieSource, bool> cases[] = {
      {{CookieMode::browser, "safari", "", ""}, false},
      {{CookieMode::browser, "Firefox", "", ""}, false},
      {{CookieMode::browser, "firefox+gnomekeyring", "", ""}, false},
      {{CookieMode::browser, "", "", ""}, false},
      {{CookieMode::browser, "firefox", "a::b", ""}, false},
      {{CookieMode::browser, "firefox", ":a", ""}, false},
      {{CookieMode::browser, "firefox", " a", ""}, false},
      {{CookieMode::browser, "firefox", "a ", ""}, false},
      {{CookieMode::browser, "firefox", "$HOME", ""}, false},
      {{CookieMode::browser, "firefox", "~/p", ""}, false},
      {{CookieMode::browser, "firefox", "a\nb", ""}, false},
      {{CookieMode::browser, "firefox", "默认 配置", ""}, true},
      {{CookieMode::browser, "brave", "/home/u/.config/p", ""}, true},
      {{CookieMode::file, "", "", ""}, false},
      {{CookieMode::file, "", "", "cookies.txt"}, false},
      {{CookieMode::file, "", "", "~/cookies.txt"}, false},
      {{CookieMode::file, "", "", kRoot + "/home/$USER/c.txt"}, false},
      {{CookieMode::file, "", "", kRoot + std::string("/a\0b", 4)}, false},
      {{CookieMode::file, "", "", kRoot + "/home/u/饼干 100%.txt"}, true},
      {{CookieMode::account, "", "", ""}, false},
      {{CookieMode::account, "", "", kRoot + "/home/$USER/account/session.cookies"}, false},
      {{CookieMode::account, "", "", kRoot + "/data/account/session.cookies"}, true},
      {{CookieMode::none, "nonsense", "::", "rel"}, true},
  };
  for (const auto& [cookies, usable] : cases)
    EXPECT_EQ(is_usable(cookies), usable) << cookies.browser << "|" << cookies.profile << "|" << cookies.file;
}

// A proxy goes before the cookies and the link of every command, and only when set.
TEST(Commands, AProxyComesBeforeTheCookiesOfEveryCommand) {
  const DownloadOptions options{Quality::compat, {CookieMode::file, "", "", "/c.txt"}, "socks5://127.0.0.1:1080"};
  const CommandLine tail{"--proxy", "socks5://127.0.0.1:1080", "--cookies", "/c.txt", "L"};
  for (const CommandLine& command :
       {probe_command("Y", "L", options), parts_listing_command("Y", "L", options),
        audio_command("Y", "/out", "L", options), video_command("Y", "", "/out", "L", options)}) {
    // Without this, a command shorter than the tail would make the subtraction below reach before
    // its first element.
    ASSERT_GE(command.size(), tail.size());
    EXPECT_EQ(CommandLine(command.end() - static_cast<std::ptrdiff_t>(tail.size()), command.end()), tail);
  }
  // An empty proxy string means that no proxy is set. The option must then be missing entirely,
  // since "--proxy" with nothing after it would take the next argument as its value.
  const DownloadOptions without{Quality::compat, {}, ""};
  for (const auto& argument : video_command("Y", "", "/out", "L", without)) EXPECT_NE(argument, "--proxy");
}

}  // namespace
}  // namespace velmo
