#include "text/json_surrogates.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velmo::text {
namespace {

TEST(JsonSurrogates, OnlyLoneHalvesAreReplaced) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"t":"a\ud800b"})", R"({"t":"a\ufffdb"})"},
      {R"({"t":"\udc00"})", R"({"t":"\ufffd"})"},              // a low half alone
      {R"({"t":"\uDBFF\uD800"})", R"({"t":"\ufffd\ufffd"})"},  // two high halves
      {R"({"t":"\ud83d\ude00"})", R"({"t":"\ud83d\ude00"})"},  // a pair
      {R"({"t":"\uD83D\uDE00\ud83d"})", R"({"t":"\uD83D\uDE00\ufffd"})"},
      {R"({"t":"\ude00\ud83d"})", R"({"t":"\ufffd\ufffd"})"},  // halves in the wrong order
      {R"({"t":"\\ud800"})", R"({"t":"\\ud800"})"},            // an escaped backslash, then text
      {R"({"t":"\\\ud800"})", R"({"t":"\\\ufffd"})"},
      {R"({"t":"\u4e2d\n\"x"})", R"({"t":"\u4e2d\n\"x"})"},
      {R"({"t":"\ud8"})", R"({"t":"\ud8"})"},  // no whole escape: left for the reader
      {"\\ud800", "\\ufffd"},
      {"end\\", "end\\"},
      {"", ""},
  };
  for (const auto& [json, repaired] : cases) EXPECT_EQ(with_lone_surrogates_replaced(json), repaired) << json;
}

}  // namespace
}  // namespace velmo::text
