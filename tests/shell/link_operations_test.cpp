// readLinks through the bridge, with the real HTTPS client against the loopback
// replica of the site, which answers the short link hosts b23.tv and bili2233.cn.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/site_link.hpp"
#include "shell/bridge.hpp"
#include "support/script_server.hpp"
#include "support/temp_folder.hpp"

namespace velmo {
namespace {

using Json = nlohmann::ordered_json;

// Both dialogs answer an empty string and opening a path does nothing, so an Api can be built and
// driven with no desktop session.
struct NoDesktop : Desktop {
  std::string choose_folder(const std::string&) override { return ""; }
  std::string choose_file(const std::string&) override { return ""; }
  void open_path(const std::string&) override {}
};

class LinkOperationsTest : public ::testing::Test {
 protected:
  // `routed`: the site's hosts answered by the replica directly, else only through a proxy.
  std::unique_ptr<Api> make_api(bool routed) {
    // The authority file is the same path the replica is given as --ca-file below, so HTTPS to the
    // loopback server verifies with the real client.
    platform::HttpTestTrust trust;
    trust.extra_ca_file = (folder_.path() / "ca.pem").string();
    if (routed) {
      // The links under test carry no port, so each entry supplies the replica's. With `routed`
      // false the list stays empty and only a proxy can lead to the replica.
      for (const char* host : {"b23.tv", "bili2233.cn"}) trust.loopback_hosts.emplace_back(host, replica_.port());
    }
    StartupSettings settings;
    settings.ytdlp = "/nonexistent/yt-dlp";
    // Data, downloads, history and settings all live in the test's own folder, so a proxy saved by
    // one test can't reach another.
    settings.app_dir = folder_.path().string();
    settings.default_out = (folder_.path() / "out").string();
    settings.history_file = (folder_.path() / "history.json").string();
    settings.settings_file = (folder_.path() / "settings.json").string();
    return std::make_unique<Api>(
        settings, std::make_shared<ReportChannel>(), std::make_shared<NoDesktop>(), std::chrono::seconds(120),
        [](MaintenanceSettings& m) {
          m.updater_available = false;
          m.ffmpeg_build = std::nullopt;
        },
        trust);
  }

  // Through the program, which reads the file only at start and after its own saves.
  static void set_proxy(Api& api, const std::string& proxy) {
    // A fatal assertion needs a function returning void, and it ends only this helper: the calling
    // test goes on after a failed save.
    ASSERT_EQ(call_api(api, "saveSettings", Json::array({Json{{"proxy", proxy}}})), true);
  }

  static Json read_links(Api& api, const std::string& text) { return call_api(api, "readLinks", Json::array({text})); }

  // The expected record is built by classifying the full link directly. The tests therefore check
  // that a short link yields the same record as its target, with `text` kept as it was pasted, and
  // don't check the classification itself.
  static Json accepted(const std::string& text, const std::string& target) {
    const auto site = classify_link(target);
    // A function that returns a value can't use ASSERT. On a target that can't be classified this
    // records the failure and returns a null record, so the empty optional is never dereferenced.
    EXPECT_TRUE(site.has_value()) << target;
    if (!site) return Json();
    return Json{{"text", text},
                {"link", site->link},
                {"kind", link_kind_key(site->kind)},
                {"name", link_kind_name(site->kind)},
                {"chosen", site->chosen_video}};
  }

  // The whole record is compared, so a refused link that also carried a "link" or "kind" would
  // fail the test.
  static Json refused(const std::string& text, const std::string& message) {
    return Json{{"text", text}, {"refused", message}};
  }

  // Reads the log the replica writes, one line per request with the host before the path. If the
  // file can't be opened the result is empty.
  std::vector<std::string> requests() const {
    std::vector<std::string> lines;
    std::ifstream in(folder_.path() / "requests");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // Must stay declared before replica_, whose arguments are built from this folder's path.
  // Destruction runs the other way round, so the replica goes before the folder that holds its
  // log.
  testing::TempFolder folder_;
  testing::ScriptServer replica_{testing::support_script("site_replica.py"),
                                 {"--ca-file", (folder_.path() / "ca.pem").string(), "--log",
                                  (folder_.path() / "requests").string(), "--lifetime", "120"}};
};

TEST_F(LinkOperationsTest, ShortLinksAreAnsweredWithWhatTheyLeadTo) {
  auto api = make_api(true);
  struct Case {
    const char* text;
    Json expected;
  };
  // In the first case `text` is the link alone, without the words around it. In the third the link
  // has no scheme, and `text` must not gain one.
  const std::vector<Case> cases = {
      {"【回环测试】 https://b23.tv/velmo3p 快来看",
       Json::array({accepted("https://b23.tv/velmo3p", "https://www.bilibili.com/video/BV1tHr4e3P7a")})},
      {"https://bili2233.cn/velmoC1",
       Json::array(
           {accepted("https://bili2233.cn/velmoC1", "https://space.bilibili.com/4000001/lists/5001?type=season")})},
      {"b23.tv/velmoEx", Json::array({refused("b23.tv/velmoEx", "短链接指向站外地址，已拒绝：example.com")})},
      {"https://b23.tv/velmoR1", Json::array({refused("https://b23.tv/velmoR1", "短链接跳转次数过多，已停止")})},
      {"https://b23.tv/velmo404", Json::array({refused("https://b23.tv/velmo404", "短链接无效或已过期")})},
  };
  // Json is ordered_json, which compares objects as ordered lists, so the order of the keys counts
  // as well as their values.
  for (const auto& c : cases) EXPECT_EQ(read_links(*api, c.text), c.expected) << c.text;
  // One request per redirect followed: the chain of seven stops after the sixth.
  std::size_t chain_requests = 0;
  // The log holds the requests of all five cases. Only the redirect chain's paths start with
  // /velmoR, so the prefix singles them out.
  for (const auto& line : requests()) chain_requests += line.starts_with("b23.tv /velmoR") ? 1 : 0;
  EXPECT_EQ(chain_requests, 6u);
}

TEST_F(LinkOperationsTest, PastedLinksKeepTheirOrderAndAVideoNamedTwiceIsOneRecord) {
  auto api = make_api(true);
  // Five links go in and four records come out: BV1tHr4e3P7a is the video the first short link
  // leads to, so it adds no record of its own and the first mention keeps its place.
  const Json answer = read_links(
      *api, "https://b23.tv/velmo3p BV1tHr4e3P7a https://b23.tv/velmoEx https://live.bilibili.com/7734 av170001");
  ASSERT_TRUE(answer.is_array());
  // Fatal, because the checks below index up to answer[3].
  ASSERT_EQ(answer.size(), 4u) << answer.dump();
  EXPECT_EQ(answer[0], accepted("https://b23.tv/velmo3p", "https://www.bilibili.com/video/BV1tHr4e3P7a"));
  EXPECT_EQ(answer[1], refused("https://b23.tv/velmoEx", "短链接指向站外地址，已拒绝：example.com"));
  EXPECT_EQ(answer[2].value("text", ""), "https://live.bilibili.com/7734");
  // The refusal must be the classifier's own message for this address, passed on unchanged.
  EXPECT_EQ(answer[2].value("refused", ""), classify_link("https://live.bilibili.com/7734")->refusal);
  EXPECT_FALSE(answer[2].contains("link"));
  EXPECT_EQ(answer[3], accepted("av170001", "av170001"));
  // Text with no link in it gives an empty list, not a refusal.
  EXPECT_EQ(read_links(*api, "看看这个吧"), Json::array());
}

TEST_F(LinkOperationsTest, ShortLinksGoThroughTheProxyInTheSettings) {
  auto api = make_api(false);
  // The replica's port serves as the proxy too. The Api was built with no loopback hosts, so the
  // right answer below shows that the request went through this setting.
  set_proxy(*api, "http://127.0.0.1:" + std::to_string(replica_.port()));
  EXPECT_EQ(read_links(*api, "https://b23.tv/velmo3p"),
            Json::array({accepted("https://b23.tv/velmo3p", "https://www.bilibili.com/video/BV1tHr4e3P7a")}));
  // A proxy that answers nothing: the short link cannot be opened, and says why.
  set_proxy(*api, "http://127.0.0.1:9");
  // The same Api is used again, so this also shows that a newly saved proxy applies without a
  // restart.
  const Json failed = read_links(*api, "https://b23.tv/velmo3p");
  ASSERT_EQ(failed.size(), 1u) << failed.dump();
  // Only the fixed opening of the message is compared; what follows it is left open.
  EXPECT_TRUE(failed[0].value("refused", "").starts_with("无法打开短链接：")) << failed.dump();
}

}  // namespace
}  // namespace velmo
