/*
 * Checks how concurrent downloads get distinct file names within a folder. A claim reserves a name
 * for as long as the Claim object lives; calling wrote() ties the written name to the video's key
 * beyond that. Scopes and temporaries in the tests therefore stand for downloads starting and
 * ending, and a name that is taken gets a number from (2) upwards.
 */
#include "engine/name_claims.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/title_cut.hpp"

namespace velmo {
namespace {

const NameParts kTitle{"同名视频", ""};
const std::string kFirst = video_name_key("https://www.bilibili.com/video/BV1aa411c7aa", 0);
const std::string kSecond = video_name_key("https://www.bilibili.com/video/BV1bb411c7bb", 0);

// All three claims stay alive to the end of the test, which is what forces the numbers up to (3).
TEST(NameClaims, RunningDownloadsNeverShareAName) {
  auto claims = std::make_shared<NameClaims>();
  Claim first = claims->claim("/out", kTitle, kFirst);
  Claim second = claims->claim("/out", kTitle, kSecond);
  // The same video twice at once would share one .part file too.
  Claim again = claims->claim("/out", kTitle, kFirst);
  EXPECT_EQ(first.name(), "同名视频");
  EXPECT_EQ(second.name(), "同名视频 (2)");
  EXPECT_EQ(again.name(), "同名视频 (3)");
}

TEST(NameClaims, ARunningClaimIsReleasedWhenItsDownloadEnds) {
  auto claims = std::make_shared<NameClaims>();
  {
    Claim cancelled = claims->claim("/out", kTitle, kFirst);
    // This claim is a temporary and gives its name back at the end of the statement.
    EXPECT_EQ(claims->claim("/out", kTitle, kSecond).name(), "同名视频 (2)");
  }
  // The cancelled claim never called wrote(), so leaving its scope frees the plain name even for
  // another video.
  EXPECT_EQ(claims->claim("/out", kTitle, kSecond).name(), "同名视频");
}

TEST(NameClaims, AWrittenNameStaysTheVideosOwn) {
  auto claims = std::make_shared<NameClaims>();
  {
    Claim done = claims->claim("/out", kTitle, kFirst);
    done.wrote(done.name());
  }
  EXPECT_EQ(claims->claim("/out", kTitle, kFirst).name(), "同名视频") << "the same video again";
  EXPECT_EQ(claims->claim("/out", kTitle, kSecond).name(), "同名视频 (2)") << "another video";
  // The name yt-dlp wrote counts, not the one asked for.
  {
    Claim done = claims->claim("/out", NameParts{"别名", ""}, kSecond);
    done.wrote("yt-dlp 的名字");
  }
  // The second video asked for this name but wrote another, so it is still free here.
  EXPECT_EQ(claims->claim("/out", NameParts{"别名", ""}, kFirst).name(), "别名");
  EXPECT_EQ(claims->claim("/out", NameParts{"yt-dlp 的名字", ""}, kFirst).name(), "yt-dlp 的名字 (2)");
  // A "$" given literally is written "＄": one file either way.
  {
    Claim done = claims->claim("/out", NameParts{"$HOME", ""}, kSecond);
    done.wrote("＄HOME");
  }
  EXPECT_EQ(claims->claim("/out", NameParts{"$HOME", ""}, kFirst).name(), "$HOME (2)");
}

TEST(NameClaims, FoldersAreIndependentAndComparedNormalised) {
  auto claims = std::make_shared<NameClaims>();
  Claim held = claims->claim("/out/videos", kTitle, kFirst);
  EXPECT_EQ(claims->claim("/out/other", kTitle, kSecond).name(), "同名视频");
  // Each pass gets (2), not (3), because the previous pass's temporary claim is already gone.
  for (const char* same : {"/out/videos/", "/out/./videos", "/out/x/../videos", "/out//videos"})
    EXPECT_EQ(claims->claim(same, kTitle, kSecond).name(), "同名视频 (2)") << same;
}

TEST(NameClaims, VideosAreTheirLinkMadeNormalAndTheirItem) {
  EXPECT_EQ(video_name_key("bilibili.com/video/BV1aa411c7aa?spm_id_from=x", 0), kFirst);
  EXPECT_NE(video_name_key("https://www.bilibili.com/video/BV1aa411c7aa?p=2", 0), kFirst);
  // The same link with a different item number is a different video.
  EXPECT_NE(video_name_key("https://www.bilibili.com/video/BV1aa411c7aa", 2), kFirst);
}

TEST(NameClaims, ANumberedNameStaysWithinTheBudget) {
  auto claims = std::make_shared<NameClaims>();
  const NameParts whole{std::string(kNameBudget, 'a'), ""};
  Claim first = claims->claim("/out", whole, kFirst);
  Claim second = claims->claim("/out", whole, kSecond);
  EXPECT_EQ(first.name(), std::string(kNameBudget, 'a'));
  // The suffix " (2)" takes 4 bytes, so the stem is cut by 4 to keep the whole name at
  // kNameBudget.
  EXPECT_EQ(second.name(), std::string(kNameBudget - 4, 'a') + " (2)");
}

TEST(NameClaims, ClaimsFromManyThreadsAreAllDifferent) {
  auto claims = std::make_shared<NameClaims>();
  constexpr int kThreads = 8;
  // Sized before the threads start, so each one fills its own slot without a lock or a
  // reallocation. The slots also keep every claim alive until the names are compared; a released
  // name could be handed out twice.
  std::vector<std::optional<Claim>> held(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // The index is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([&, i] { held[i].emplace(claims->claim("/out", kTitle, video_name_key("v", i))); });
  }
  for (auto& thread : threads) thread.join();
  std::vector<std::string> names;
  for (const auto& claim : held) names.push_back(claim->name());
  std::sort(names.begin(), names.end());
  // unique() only finds equal neighbours, so the names are sorted first.
  EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
}

}  // namespace
}  // namespace velmo
