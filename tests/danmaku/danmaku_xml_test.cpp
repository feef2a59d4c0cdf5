/*
 * Runs read_danmaku_xml on small documents and checks the three things it reports: the comments
 * kept, the number of broken ones and whether the document itself is broken. A bad attribute or an
 * empty text costs one comment and leaves the document intact, while faulty markup or a missing
 * end also marks the document as broken. In either case reading goes on, which many tests show by
 * placing good comments around the bad part. The helpers build the XML by plain concatenation, so
 * tests can put any raw markup in it.
 */
#include "danmaku/danmaku_xml.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/unicode_text.hpp"

namespace velmo::danmaku {
namespace {

// Nothing is escaped: references, CDATA and stray tags in `text` reach the reader as they are. `p`
// must not hold a double quote, which would end the attribute.
std::string element(std::string_view p, std::string_view text) {
  return "<d p=\"" + std::string(p) + "\">" + std::string(text) + "</d>";
}

// The two elements before the comments are there to be skipped, and the closing tag of the root is
// what lets a document count as complete.
std::string document(const std::string& elements) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><i><chatserver>chat.bilibili.com</chatserver>"
         "<chatid>1</chatid>" +
         elements + "</i>";
}

// Keeps the order of the list, so comparing the result checks order as well as content.
std::vector<std::string> texts(const DanmakuList& list) {
  std::vector<std::string> out;
  for (const auto& comment : list.comments) out.push_back(comment.text);
  return out;
}

TEST(DanmakuXml, ReadsTheFieldsOfTheAttribute) {
  // The first four fields are time, mode, size and colour, 16711680 being 0xFF0000. The fields
  // after them may be there but change nothing checked here.
  const auto list = read_danmaku_xml(document(element("12.345,5,36,16711680,1700000000,0,ab12cd34,98765,11", "hi")));
  ASSERT_EQ(list.comments.size(), 1u);
  const Comment& comment = list.comments[0];
  EXPECT_DOUBLE_EQ(comment.seconds, 12.345);
  EXPECT_EQ(comment.kind, CommentKind::top);
  EXPECT_EQ(comment.size, 36);
  EXPECT_EQ(comment.rgb, 0xFF0000u);
  EXPECT_EQ(comment.text, "hi");
  EXPECT_EQ(list.broken_comments, 0u);
  EXPECT_FALSE(list.broken_document);
}

TEST(DanmakuXml, EveryModeHasItsKind) {
  // A mode without a kind, such as 0, 10 or -1, is still a comment and is kept as unknown; only a
  // mode that is no int at all makes the attribute broken.
  const std::pair<int, CommentKind> cases[] = {
      {1, CommentKind::scroll}, {2, CommentKind::scroll},  {3, CommentKind::scroll},     {4, CommentKind::bottom},
      {5, CommentKind::top},    {6, CommentKind::reverse}, {7, CommentKind::positioned}, {8, CommentKind::code},
      {9, CommentKind::bas},    {0, CommentKind::unknown}, {10, CommentKind::unknown},   {-1, CommentKind::unknown},
  };
  for (const auto& [mode, kind] : cases) {
    const auto list = read_danmaku_xml(document(element("1," + std::to_string(mode) + ",25,0,0,0,u,1", "x")));
    ASSERT_EQ(list.comments.size(), 1u) << mode;
    EXPECT_EQ(list.comments[0].kind, kind) << mode;
  }
}

TEST(DanmakuXml, DecodesReferencesAndCdata) {
  // References are decoded once, so &amp;lt; ends as &lt; and not as <, and inside CDATA they are
  // not decoded at all. An unknown name, a reference without digits or a number far too long stays
  // as written, whereas a surrogate or a number just past the last code point vanishes.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"&amp;&lt;&gt;&quot;&apos;", "&<>\"'"},
      {"&#65;&#x4e2d;&#X6587;", "A中文"},
      {"a&#0;b", "ab"},                  // a control character, dropped with the others
      {"a&#xD800;b&#x110000;c", "abc"},  // no scalar value
      {"&nbsp;&foo", "&nbsp;&foo"},
      {"a & b &#; &#x;", "a & b &#; &#x;"},
      {"&#99999999999999;x", "&#99999999999999;x"},
      {"<![CDATA[<b>&amp;</b>]]>", "<b>&amp;</b>"},
      {"x<![CDATA[y]]>&lt;<![CDATA[]]>z", "xy<z"},
      {"&amp;lt;", "&lt;"},
  };
  for (const auto& [raw, decoded] : cases) {
    // Four fields are the fewest an attribute may have.
    const auto list = read_danmaku_xml(document(element("1,1,25,0", raw)));
    ASSERT_EQ(list.comments.size(), 1u) << raw;
    EXPECT_EQ(list.comments[0].text, decoded) << raw;
  }
}

TEST(DanmakuXml, ABrokenAttributeDropsThatCommentOnly) {
  // Each entry breaks one rule: too few fields, a time that is not finite, negative or too large,
  // a mode that is no int, a size outside its range, or a colour above 0xFFFFFF, which is
  // 16777215. Numbers must fill their field exactly, so a leading space, a hexadecimal prefix or
  // an empty field fails too.
  const std::string_view bad[] = {
      "",
      "1,1,25",
      "1,1,25,",
      "nan,1,25,0",
      "inf,1,25,0",
      "-1,1,25,0",
      "-0.5,1,25,0",
      "1e400,1,25,0",
      "360001,1,25,0",
      "x,1,25,0",
      "1,x,25,0",
      "1,1.5,25,0",
      "1,99999999999,25,0",
      "1,1,0,0",
      "1,1,201,0",
      "1,1,-25,0",
      "1,1,25,16777216",
      "1,1,25,-1",
      "1,1,25,99999999999999999999",
      " 1,1,25,0",
      "1,1,25,0x10",
      "1,,25,0",
  };
  for (std::string_view p : bad) {
    // The good comments on both sides show that reading neither stops at the bad one nor swallows
    // its neighbour.
    const auto list = read_danmaku_xml(
        document(element("1,1,25,0,0,0,u,1", "before") + element(p, "bad") + element("2,1,25,0", "after")));
    EXPECT_EQ(texts(list), (std::vector<std::string>{"before", "after"})) << p;
    EXPECT_EQ(list.broken_comments, 1u) << p;
    EXPECT_FALSE(list.broken_document) << p;
  }
}

TEST(DanmakuXml, ElementsWithoutAttributeOrTextAreBroken) {
  // Four broken ones: no attribute, a self-closed element, an empty text, and a text of white
  // space only, which cleaning leaves empty.
  const auto list = read_danmaku_xml(document("<d>no p</d><d p=\"1,1,25,0\"/><d p=\"1,1,25,0\"></d>" +
                                              element("1,1,25,0", " \t\n ") + element("1,1,25,0", "kept")));
  EXPECT_EQ(texts(list), (std::vector<std::string>{"kept"}));
  EXPECT_EQ(list.broken_comments, 4u);
  EXPECT_FALSE(list.broken_document);
}

TEST(DanmakuXml, SkipsWhatIsNotAComment) {
  // The element name has to match as a whole, so dd and data do not count as d, and a d inside a
  // comment, CDATA or processing instruction is not an element. The last one is real despite its
  // line break, single quotes, extra attribute and spaces around the equals sign and in the end
  // tag.
  const std::string xml = document(
      "<!-- <d p=\"1,1,25,0\">in a comment</d> --><dd p=\"1,1,25,0\">other</dd><data p=\"1,1,25,0\">x</data>"
      "<![CDATA[<d p=\"1,1,25,0\">in cdata</d>]]><?pi <d p=\"1,1,25,0\">in pi</d>?>"
      "<d\n  id='7'  p = '3,4,18,255' >single quotes</d >");
  const auto list = read_danmaku_xml(xml);
  EXPECT_EQ(texts(list), (std::vector<std::string>{"single quotes"}));
  EXPECT_EQ(list.comments[0].rgb, 255u);
  EXPECT_FALSE(list.broken_document);
}

TEST(DanmakuXml, MarkupInsideATextBreaksThatCommentAndTheDocument) {
  // The nested element costs the whole comment, not just the part from the tag on, and is counted
  // once.
  const auto list = read_danmaku_xml(document(element("1,1,25,0", "a<b>x</b>") + element("2,1,25,0", "next")));
  EXPECT_EQ(texts(list), (std::vector<std::string>{"next"}));
  EXPECT_EQ(list.broken_comments, 1u);
  EXPECT_TRUE(list.broken_document);
}

TEST(DanmakuXml, AMalformedStartTagBreaksThatCommentAndTheDocument) {
  // One value without quotes and one attribute without an equals sign; each start tag breaks its
  // own comment.
  const auto list = read_danmaku_xml(document("<d p=1,1,25,0>bare</d><d p\"x\">y</d>" + element("2,1,25,0", "next")));
  EXPECT_EQ(texts(list), (std::vector<std::string>{"next"}));
  EXPECT_EQ(list.broken_comments, 2u);
  EXPECT_TRUE(list.broken_document);
}

// Every prefix of a document: the comments whose end tag the prefix holds are kept,
// and anything short of the whole document is broken.
TEST(DanmakuXml, ACutOffDocumentKeepsTheCommentsBeforeTheCut) {
  // The second comment uses single quotes and CDATA so that cuts also fall inside those forms.
  const std::string xml =
      document(element("1,1,25,0", "one") + "<d p='2,1,25,0'><![CDATA[two]]></d>" + element("3,1,25,0", "th&amp;ree"));
  const std::vector<std::string> all = {"one", "two", "th&ree"};
  for (std::size_t length = 0; length <= xml.size(); ++length) {
    const std::string_view prefix = std::string_view(xml).substr(0, length);
    std::size_t complete = 0;
    // Counts the end tags that fit in the prefix whole; a cut inside an end tag leaves its comment
    // out.
    for (std::size_t at = prefix.find("</d>"); at != std::string_view::npos; at = prefix.find("</d>", at + 1)) {
      ++complete;
    }
    const auto list = read_danmaku_xml(prefix);
    EXPECT_EQ(texts(list), std::vector<std::string>(all.begin(), all.begin() + complete)) << prefix;
    // Even a document lacking nothing but its last character is broken; the final round, at full
    // length, must not be.
    EXPECT_EQ(list.broken_document, length < xml.size()) << prefix;
  }
}

// Markup that never ends costs only itself: the comments after it are read.
TEST(DanmakuXml, UnterminatedMarkupLosesOnlyItself) {
  // After an opener that is never closed, reading resumes right behind it, so the comments that
  // follow are found. An open CDATA inside a comment's text takes that comment with it, and a
  // comment closed earlier does not make up for a later open one.
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {element("1,1,25,0", "before") + "<!-- never closed" + element("2,1,25,0", "after"), {"before", "after"}},
      {"<!--" + element("1,1,25,0", "a") + element("2,1,25,0", "b"), {"a", "b"}},
      {"<![CDATA[ never closed" + element("1,1,25,0", "after"), {"after"}},
      {"<? never closed" + element("1,1,25,0", "after"), {"after"}},
      {element("1,1,25,0", "x<![CDATA[never closed") + element("2,1,25,0", "after"), {"after"}},
      {"<!-- closed -->" + element("1,1,25,0", "a") + "<!--" + element("2,1,25,0", "b"), {"a", "b"}},
  };
  for (const auto& [elements, kept] : cases) {
    const auto list = read_danmaku_xml(document(elements));
    EXPECT_EQ(texts(list), kept) << elements;
    EXPECT_TRUE(list.broken_document) << elements;
  }
}

TEST(DanmakuXml, EmptyInputIsABrokenDocumentWithoutComments) {
  for (std::string_view xml : {"", "   ", "not xml at all", "<i>"}) {
    const auto list = read_danmaku_xml(xml);
    EXPECT_TRUE(list.comments.empty()) << xml;
    EXPECT_TRUE(list.broken_document) << xml;
  }
  // Having no comments is not a fault in itself: with its root closed, the document is intact.
  const auto no_comments = read_danmaku_xml("<?xml version=\"1.0\"?><i></i>");
  EXPECT_TRUE(no_comments.comments.empty());
  EXPECT_FALSE(no_comments.broken_document);
}

TEST(DanmakuXml, AHugeCommentIsCutOnACharacterBoundary) {
  std::string huge = "a";
  while (huge.size() < std::size_t{64} * 1024) huge += "中";
  const auto list = read_danmaku_xml(document(element("1,1,25,0", huge)));
  ASSERT_EQ(list.comments.size(), 1u);
  const std::string& text = list.comments[0].text;
  // The limit counts code points, not bytes: one letter and 99 three-byte characters make 298
  // bytes.
  EXPECT_EQ(text::code_point_count(text), 100u);
  EXPECT_EQ(text, text::first_code_points(huge, 100));
  EXPECT_EQ(text::decode_utf8_lossy(text), text);
}

}  // namespace
}  // namespace velmo::danmaku
