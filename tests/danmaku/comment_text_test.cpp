#include "danmaku/comment_text.hpp"

#include <gtest/gtest.h>

#include <string>

#include "danmaku/ass_text.hpp"
#include "text/unicode_text.hpp"

namespace velmo::danmaku {
namespace {

TEST(CommentText, BecomesOneLineOfPrintableUtf8) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"a\nb\rc\r\nd\te", "a b c  d e"},
      {"a\xe2\x80\xa8"
       "b\xc2\x85"
       "c",
       "a b c"},  // U+2028 and NEL break lines too
      {"a\x01\x1b[31mb\x7f\xc2\x9b"
       "c",
       "a[31mbc"},  // C0, DEL and C1 controls
      {"a\xff\xfe"
       "b\xe4\xb8",
       "ab"},                              // malformed and cut-off sequences
      {"\xef\xbf\xbd", "\xef\xbf\xbd"},    // a real U+FFFD stays
      {"\xed\xa0\x80x", "x"},              // an encoded surrogate
      {"  \n\xe3\x80\x80 x y \t", "x y"},  // white space at both ends, U+3000 too
      {"\\n and \\N", "\\n and \\N"},      // what ASS would read as breaks is for the writer
      {"\n\r\t", ""},
      {"\xe2\x80\xae"
       "olleh",
       "olleh"},  // U+202E would show the rest reversed
      {"a\xef\xbf\xbe"
       "b\xe2\x81\xa6"
       "c\xe2\x80\x8b",
       "abc"},  // a noncharacter, an isolate, a zero width space
      {"\xe2\x80\x8f \xef\xbb\xbf", ""},
      {"\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x92\xbb", "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x92\xbb"},  // ZWJ kept
  };
  for (const auto& [bytes, clean] : cases) EXPECT_EQ(clean_comment_text(bytes), clean) << bytes;
}

TEST(CommentText, KeepsAtMostAHundredCodePoints) {
  const std::string long_text = std::string(99, 'x') + "\xf0\x9f\x98\x80\xf0\x9f\x98\x80";
  EXPECT_EQ(clean_comment_text(long_text), std::string(99, 'x') + "\xf0\x9f\x98\x80");
  // The cut leaves no white space at the end.
  EXPECT_EQ(clean_comment_text(std::string(99, 'x') + " y"), std::string(99, 'x'));
}

TEST(AssText, NoOverrideBlockOrEscapeSurvives) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"{\\fs200}big", "｛＼fs200｝big"},
      {"a\\Nb\\nc\\hd", "a＼Nb＼nc＼hd"},
      {"}{", "｝｛"},
      {"plain, text", "plain, text"},
  };
  for (const auto& [text, literal] : cases) EXPECT_EQ(ass_literal(text), literal) << text;
}

}  // namespace
}  // namespace velmo::danmaku
