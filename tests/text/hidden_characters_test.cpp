#include "text/hidden_characters.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velmo::text {
namespace {

TEST(HiddenCharacters, LeaveTheVisibleTextAndWhatEmojiAreMadeOf) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"a\xe2\x80\xae"
       "cba",
       "acba"},  // U+202E
      {"\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad"
       "x",
       "x"},                                                               // U+202A..U+202D
      {"\xe2\x81\xa6x\xe2\x81\xa9\xe2\x80\x8e\xe2\x80\x8f\xd8\x9c", "x"},  // isolates, marks, U+061C
      {"a\xef\xbf\xbe"
       "b\xef\xbf\xbf"
       "c\xef\xb7\x90"
       "d\xf4\x8f\xbf\xbf",
       "abcd"},                                                    // noncharacters
      {"\xef\xbb\xbfzero\xe2\x80\x8bwidth\xc2\xad", "zerowidth"},  // BOM, U+200B, soft hyphen
      {"\xf3\xa0\x80\x81tag", "tag"},                              // U+E0001
      // A family (ZWJ), a subdivision flag (tags), a Persian ZWNJ, an Arabic number sign.
      {"\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9", "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9"},
      {"\xf0\x9f\x8f\xb4\xf3\xa0\x81\xa7\xf3\xa0\x81\xa2\xf3\xa0\x81\xbf",
       "\xf0\x9f\x8f\xb4\xf3\xa0\x81\xa7\xf3\xa0\x81\xa2\xf3\xa0\x81\xbf"},
      {"\xd9\x85\xe2\x80\x8c\xd9\x8a", "\xd9\x85\xe2\x80\x8c\xd9\x8a"},
      {"\xd8\x80"
       "12",
       "\xd8\x80"
       "12"},
      {"\xef\xbf\xbd\xef\xbf\xbc", "\xef\xbf\xbd\xef\xbf\xbc"},  // U+FFFD, U+FFFC are shown
      {"中文 text", "中文 text"},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(without_hidden_characters(text), shown) << text;
}

}  // namespace
}  // namespace velmo::text
