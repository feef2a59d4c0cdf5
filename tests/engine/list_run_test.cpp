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
  EXPECT_EQ(list_run_result(ListKind::favorites, 0, "[]\n{\"url\": \"https://example.com/v\"}\n", ""),
            (std::variant<ListListing, ListFailure>{empty_list_failure(ListKind::favorites)}));
}

}  // namespace
}  // namespace velmo
