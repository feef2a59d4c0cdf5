/*
 * Checks how JSON values become JavaScript source text and how that text reaches the page inside
 * calls. The literal tests compare js_json_literal with exact strings. The channel test attaches a
 * recording target to a ReportChannel first, then compares the scripts it collected, in call
 * order.
 */
#include "shell/js_json_literal.hpp"

#include <gtest/gtest.h>

#include "shell/report_channel.hpp"
#include "support/recording_target.hpp"

namespace velmo {
namespace {

using Json = nlohmann::ordered_json;

TEST(JsJsonLiteral, EveryKindOfValue) {
  // Quotes depend on the text: x becomes 'x', while a'b and the key k'ey switch to double quotes
  // so the apostrophe needs no escape.
  const std::pair<Json, const char*> cases[] = {
      {Json(nullptr), "null"},
      {Json(true), "true"},
      {Json(-17), "-17"},
      {Json(18446744073709551615ull), "18446744073709551615"},
      {Json(2.5), "2.5"},
      {Json("a'b"), "\"a'b\""},
      {Json::array({1, "x", nullptr}), "[1,'x',null]"},
      {Json{{"k'ey", {{"n", Json::array()}}}}, "{\"k'ey\":{'n':[]}}"},
  };
  for (const auto& [value, literal] : cases) EXPECT_EQ(js_json_literal(value), literal) << value.dump();
}

TEST(JsJsonLiteral, OutsideTextsCannotLeaveTheirLiteral) {
  // With both quote kinds present, single quotes stay outside and only the apostrophe is escaped.
  Json record{{"path", "/t/</script>\u2028'\"\\\n"}};
  EXPECT_EQ(js_json_literal(record), "{'path':'/t/</script>\\u2028\\'\"\\\\\\n'}");
}

TEST(ReportChannel, ToolCallsRunOnlyWhereThePageDefinesThem) {
  auto target = std::make_shared<testing::RecordingTarget>();
  ReportChannel channel;
  channel.attach(target);
  // The typeof guard makes a page without setTools skip the call instead of throwing a
  // ReferenceError.
  channel.tools(Json{{"ytdlp", {{"ageDays", nullptr}}}});
  channel.tool_update_line("Updating to stable@2026.12.01 ...");
  channel.tool_update_end(100, "");
  channel.tool_update_end(-1, "超时");
  EXPECT_EQ(target->scripts(),
            (std::vector<std::string>{"typeof setTools==='function'&&setTools({'ytdlp':{'ageDays':null}})",
                                      "typeof toolUpdate==='function'&&toolUpdate('Updating to stable@2026.12.01 ...')",
                                      "typeof toolUpdateEnd==='function'&&toolUpdateEnd(100,'')",
                                      "typeof toolUpdateEnd==='function'&&toolUpdateEnd(-1,'超时')"}));
}

}  // namespace
}  // namespace velmo
