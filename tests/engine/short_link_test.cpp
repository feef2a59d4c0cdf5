/*
 * Drives resolve_short_link without a network by giving it a fetch function that answers from a
 * map of addresses. Each row of the first test builds its own FakeSite, resolves one starting
 * link, and then checks both the outcome and the requests that the site recorded on the way. The
 * outcome is flattened to a single string, so a row can expect either a resolved link or a refusal
 * in the same field.
 */
#include "engine/short_link.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <variant>
#include <vector>

namespace velmo {
namespace {

using Answer = std::variant<ShortLinkHop, std::string>;

// Fixes the status at 302, so rows about another status, such as 200, build their ShortLinkHop by
// hand.
ShortLinkHop to(std::string location) { return ShortLinkHop{302, std::move(location)}; }

// A site whose answers are the table's; an address it does not know answers 404.
struct FakeSite {
  std::map<std::string, Answer> answers;
  // Keeps repeats in order, so a loop counts once per visit. The empty default lets a test
  // initialise the site with the map alone.
  std::vector<std::string> asked = {};

  // The returned function holds a pointer to this object, so the site must stay alive and in place
  // while the resolver runs.
  ShortLinkFetch fetch() {
    return [this](const std::string& url) -> Answer {
      // Recorded before the lookup, so an address that gets 404 still counts: the unknown code
      // expects one request.
      asked.push_back(url);
      const auto found = answers.find(url);
      return found == answers.end() ? Answer(ShortLinkHop{404, ""}) : found->second;
    };
  }
};

// A link prints as its kind key, a space and its address; a refusal prints as "refused: " and its
// message.
std::string outcome_text(const std::variant<SiteLink, ShortLinkRefusal>& outcome) {
  if (const auto* refusal = std::get_if<ShortLinkRefusal>(&outcome)) return "refused: " + refusal->message;
  const auto& site = std::get<SiteLink>(outcome);
  return std::string(link_kind_key(site.kind)) + " " + site.link;
}

struct Chain {
  const char* name;
  const char* short_link;
  std::map<std::string, Answer> answers;
  std::string expected;
  // Counts fetches, not redirects followed. With codes(6, kVideo) the sixth answer is fetched but
  // its target is not accepted, so six requests end in a refusal.
  std::size_t requests;
};

// A chain of codes b23.tv/c1 → … → b23.tv/c<count>, the last redirecting to `target`.
std::map<std::string, Answer> codes(int count, const std::string& target) {
  std::map<std::string, Answer> answers;
  for (int n = 1; n < count; ++n) {
    answers["https://b23.tv/c" + std::to_string(n)] = to("https://b23.tv/c" + std::to_string(n + 1));
  }
  answers["https://b23.tv/c" + std::to_string(count)] = to(target);
  return answers;
}

const std::string kVideo = "https://www.bilibili.com/video/BV1tHr4e3P7a";

// The request count shows where a chain stopped. In the row with an off-site hop in the middle,
// evil.example would answer with a good video, yet one request is expected, so that host must
// never be asked.
TEST(ShortLink, EachRedirectIsCheckedBeforeTheNextIsFollowed) {
  const std::vector<Chain> chains = {
      {"the app's share redirect names part 1 with share parameters",
       "https://b23.tv/velmo3p",
       {{"https://b23.tv/velmo3p", to(kVideo + "?p=1&share_source=copy_web&vd_source=0123abcd")}},
       "video " + kVideo,
       1},
      {"another part is kept",
       "https://b23.tv/part2",
       {{"https://b23.tv/part2", to(kVideo + "?p=2&share_source=copy_web")}},
       "video " + kVideo + "?p=2",
       1},
      {"part 10 is not part 1",
       "https://b23.tv/part10",
       {{"https://b23.tv/part10", to(kVideo + "?p=10")}},
       "video " + kVideo + "?p=10",
       1},
      {"plain http is upgraded, the short link itself too",
       "http://bili2233.cn/up",
       {{"https://bili2233.cn/up", to("http://b23.tv/next")},
        {"https://b23.tv/next", to("http://m.bilibili.com/video/BV1tHr4e3P7a")}},
       "video " + kVideo,
       2},
      {"a list comes in its one form",
       "https://b23.tv/list",
       {{"https://b23.tv/list", to("https://space.bilibili.com/4000001/lists/5001?type=season")}},
       "collection https://space.bilibili.com/4000001/channel/collectiondetail?sid=5001",
       1},
      {"five redirects are followed", "https://b23.tv/c1", codes(5, kVideo), "video " + kVideo, 5},
      {"a sixth is not", "https://b23.tv/c1", codes(6, kVideo), "refused: 短链接跳转次数过多，已停止", 6},
      {"a loop ends too", "https://b23.tv/c1", codes(2, "https://b23.tv/c1"), "refused: 短链接跳转次数过多，已停止", 6},
      {"another host",
       "https://b23.tv/ex",
       {{"https://b23.tv/ex", to("https://example.com/")}},
       "refused: 短链接指向站外地址，已拒绝：example.com",
       1},
      {"a host that only starts like the site's",
       "https://b23.tv/ex",
       {{"https://b23.tv/ex", to("https://www.bilibili.com.evil.example/video/BV1tHr4e3P7a")}},
       "refused: 短链接指向站外地址，已拒绝：www.bilibili.com.evil.example",
       1},
      {"a user before the host",
       "https://b23.tv/ex",
       {{"https://b23.tv/ex", to("https://www.bilibili.com@evil.example/video/BV1tHr4e3P7a")}},
       "refused: 短链接指向站外地址，已拒绝：www.bilibili.com@evil.example",
       1},
      {"a port",
       "https://b23.tv/ex",
       {{"https://b23.tv/ex", to("https://b23.tv:8443/c2")}},
       "refused: 短链接指向站外地址，已拒绝：b23.tv:8443",
       1},
      {"the app's own scheme",
       "https://b23.tv/app",
       {{"https://b23.tv/app", to("bilibili://video/170001")}},
       "refused: 短链接指向站外地址，已拒绝：bilibili://video/170001",
       1},
      {"an off-site hop in the middle ends the chain",
       "https://b23.tv/c1",
       {{"https://b23.tv/c1", to("https://evil.example/b23")}, {"https://evil.example/b23", to(kVideo)}},
       "refused: 短链接指向站外地址，已拒绝：evil.example",
       1},
      {"an unknown code", "https://b23.tv/gone", {}, "refused: 短链接无效或已过期", 1},
      {"a page instead of a redirect",
       "https://b23.tv/page",
       {{"https://b23.tv/page", ShortLinkHop{200, ""}}},
       "refused: 短链接无效或已过期",
       1},
      {"a redirect without a target",
       "https://b23.tv/empty",
       {{"https://b23.tv/empty", ShortLinkHop{302, ""}}},
       "refused: 短链接无效或已过期",
       1},
      {"no answer",
       "https://b23.tv/c1",
       {{"https://b23.tv/c1", to("https://b23.tv/c2")},
        {"https://b23.tv/c2", std::string("Could not resolve host: b23.tv")}},
       "refused: 无法打开短链接：Could not resolve host: b23.tv",
       2},
  };
  for (const auto& chain : chains) {
    FakeSite site{chain.answers};
    EXPECT_EQ(outcome_text(resolve_short_link(chain.short_link, site.fetch())), chain.expected) << chain.name;
    EXPECT_EQ(site.asked.size(), chain.requests) << chain.name;
    // Catches a plain http address that was fetched before being upgraded, which the final outcome
    // alone would not show.
    for (const auto& url : site.asked) EXPECT_TRUE(url.starts_with("https://")) << chain.name << ": " << url;
  }
}

// A live room is on the site, so it resolves to a SiteLink carrying its own refusal text and not
// to a ShortLinkRefusal.
TEST(ShortLink, APageTheProgramRefusesComesBackWithItsRefusal) {
  FakeSite site{{{"https://b23.tv/live", to("https://live.bilibili.com/7734?broadcast_type=0")}}};
  const auto outcome = resolve_short_link("https://b23.tv/live", site.fetch());
  // Stops the test here on the wrong alternative, since std::get below would throw.
  ASSERT_TRUE(std::holds_alternative<SiteLink>(outcome)) << outcome_text(outcome);
  EXPECT_EQ(std::get<SiteLink>(outcome).kind, LinkKind::live_room);
  EXPECT_FALSE(std::get<SiteLink>(outcome).refusal.empty());
}

}  // namespace
}  // namespace velmo
