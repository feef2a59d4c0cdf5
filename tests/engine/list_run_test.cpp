#include "engine/list_run.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velmo {
namespace {

const std::string kEntry = R"({"url": "https://www.bilibili.com/video/BV1oNe4y1P7a", "playlist_title": "稍后再看"})";

TEST(ListRun, AListOrWhyThereIsNone) {
  EXPECT_EQ(list_run_result(ListKind::watch_later, 0, kEntry + "\n", ""),
            (std::variant<ListListing, ListFailure>{
                ListListing{"稍后再看", {{"https://www.bilibili.com/video/BV1oNe4y1P7a", "", std::nullopt}}}}));
  // A failed run is a failure whatever it printed before.
  EXPECT_EQ(std::get<ListFailure>(list_run_result(ListKind::series, 1, kEntry, "ERROR: Unsupported URL: x\n")).kind,
            ListFailureKind::needs_newer_ytdlp);
  EXPECT_EQ(std::get<ListFailure>(list_run_result(ListKind::uploads, -9, "", "")).kind, ListFailureKind::other);
  EXPECT_EQ(
      list_run_result(ListKind::favorites, 0, "[]\n{\"url\": \"https://example.com/v\", \"playlist_index\": 1}\n", ""),
      (std::variant<ListListing, ListFailure>{empty_list_failure(ListKind::favorites)}));
}

TEST(ListRun, TheFoundDetailSaysWhenTheListIsLongerThanListed) {
  const struct {
    std::size_t listed;
    std::optional<std::size_t> total;
    const char* detail;
  } cases[] = {
      {12, std::nullopt, "收藏夹 · 12 个视频"},
      {12, 12, "收藏夹 · 12 个视频"},
      {997, 1000, "收藏夹 · 997 个视频"},  // entries left out of a list under the cap
      {5000, 5000, "收藏夹 · 5000 个视频"},
      {5000, 6000, "收藏夹 · 共 6000 个视频，只列出前 5000 个"},
      {4998, 5001, "收藏夹 · 共 5001 个视频，只列出前 4998 个"},
      {5000, std::nullopt, "收藏夹 · 前 5000 个视频（列表可能更长）"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(list_found_detail(ListKind::favorites, c.listed, c.total), c.detail) << c.listed;
}

// 2023.03.04 reads a bangumi season's link as its first episode: one video, whose
// media link is no entry page.
TEST(ListRun, OneVideoWhereAListWasAskedForNeedsANewerYtdlp) {
  const std::string one_video =
      R"({"url": "https://upos-sz-mirrorcos.bilivideo.com/a.m4s", "webpage_url": "https://www.bilibili.com/bangumi/play/ep1", "title": "第1话"})";
  EXPECT_EQ(
      list_run_result(ListKind::bangumi_season, 0, one_video + "\n", "", "https://www.bilibili.com/bangumi/play/ss1"),
      (std::variant<ListListing, ListFailure>{newer_ytdlp_failure(ListKind::bangumi_season)}));
  // Entries of a list that are all left out leave the list empty.
  EXPECT_EQ(list_run_result(ListKind::audio_album, 0, R"({"url": "https://evil.example/au1", "playlist_index": 1})", "",
                            "https://www.bilibili.com/audio/am1"),
            (std::variant<ListListing, ListFailure>{empty_list_failure(ListKind::audio_album)}));
}

}  // namespace
}  // namespace velmo
