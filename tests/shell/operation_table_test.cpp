/*
 * Checks how an OperationTable turns a method name and a JSON argument list into a typed C++ call,
 * and the result back into JSON. The fixture's table is built for a Room and takes in the Shelf
 * operations through include, so a call made on room_ can reach room_.shelf. Calls expected to be
 * refused or to throw go through failure(), which gives the BridgeError's text; the others use
 * call() directly. `mix` writes what it was given into Shelf::received, so the tests can compare
 * converted values and see that refused calls left no trace.
 */
#include "shell/operation_table.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "shell/start_answer.hpp"

namespace velmo {
namespace {

using Json = nlohmann::ordered_json;

// A small context with one operation of each parameter kind and of each result kind.
struct Shelf {
  std::vector<Json> received;

  std::string label(const std::string& name) const { return "书架: " + name; }
  void fail() { throw std::runtime_error("磁盘已满"); }
  void fail_in_bridge_terms() { throw BridgeError("已拒绝"); }
};

struct Room {
  Shelf shelf;
  int visits = 0;
};

void describe_shelf(OperationTable<Shelf>& table) {
  table.add("label", &Shelf::label);
  table.add("fail", &Shelf::fail);
  table.add("failInBridgeTerms", &Shelf::fail_in_bridge_terms);
  // The optional last parameter makes both four and five arguments acceptable; three or six are a
  // count error. The context parameter is supplied by the table and is not counted.
  table.add("mix", [](Shelf& shelf, const std::string& text, bool truth, JobNumber number, const Json& raw,
                      std::optional<std::string> maybe) {
    // Missing values are stored as words, so "left off" cannot be confused with an empty text that
    // was really passed, nor "none" with a job number.
    shelf.received.push_back(Json{{"text", text},
                                  {"truth", truth},
                                  {"number", number.job ? Json(*number.job) : Json("none")},
                                  {"raw", raw},
                                  {"maybe", maybe ? Json(*maybe) : Json("left off")}});
  });
  table.add("answer", [](Shelf&, bool started) {
    return started ? StartAnswer{true, "started", 4} : StartAnswer{false, "不行"};
  });
}

class OperationTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Added before the include, which is why "visit" comes first in names().
    table_.add("visit", [](Room& room) { return ++room.visits; });
    table_.include(&Room::shelf, &describe_shelf);
  }

  // The "answered " prefix makes a call that unexpectedly succeeds differ from the expected
  // messages and shows its result. Exceptions other than BridgeError are not caught here, so a
  // std::runtime_error escaping from call() would fail the test.
  std::string failure(std::string_view method, const Json& args) {
    try {
      return "answered " + table_.call(room_, method, args).dump();
    } catch (const BridgeError& error) {
      return error.what();
    }
  }

  OperationTable<Room> table_;
  Room room_;
};

TEST_F(OperationTableTest, CountAndTypeErrorsFollowTheSignature) {
  // Positions count from 1 and the first mismatch is the one reported: {7, true, "x", nullptr, 5}
  // is wrong at 1, 3 and 5 and names 1. A JSON true is not accepted as a number.
  const std::pair<Json, std::string> cases[] = {
      {Json::array(), "mix: 参数个数不对 (0)"},
      {Json::array({"a", true, 1}), "mix: 参数个数不对 (3)"},
      {Json::array({"a", true, 1, nullptr, "b", "c"}), "mix: 参数个数不对 (6)"},
      {Json::array({1, true, 1, nullptr}), "mix: 第 1 个参数应为文本"},
      {Json::array({nullptr, true, 1, nullptr}), "mix: 第 1 个参数应为文本"},
      {Json::array({"a", true, "1", nullptr}), "mix: 第 3 个参数应为数字"},
      {Json::array({"a", true, true, nullptr}), "mix: 第 3 个参数应为数字"},
      {Json::array({"a", true, 1, nullptr, 5}), "mix: 第 5 个参数应为文本"},
      {Json::array({7, true, "x", nullptr, 5}), "mix: 第 1 个参数应为文本"},
      {Json::object(), "mix: 参数应为列表"},
      {Json("a"), "mix: 参数应为列表"},
  };
  for (const auto& [args, message] : cases) EXPECT_EQ(failure("mix", args), message) << args.dump();
  EXPECT_EQ(failure("label", Json::array()), "label: 参数个数不对 (0)");
  EXPECT_EQ(failure("label", Json::array({false})), "label: 第 1 个参数应为文本");
  EXPECT_EQ(failure("visit", Json::array({1})), "visit: 参数个数不对 (1)");
  EXPECT_EQ(failure("Mix", Json::array()), "未知的操作: Mix");
  EXPECT_EQ(failure("", Json::array()), "未知的操作: ");
  EXPECT_TRUE(room_.shelf.received.empty());
  EXPECT_EQ(room_.visits, 0);
}

TEST_F(OperationTableTest, ArgumentsArriveConverted) {
  const Json raw = Json::parse(R"({"b":[1,2.5,null],"a":"中"})");
  // Parsed as the page's message is: a whole number from 0 up is unsigned.
  table_.call(room_, "mix", Json::array({"中文", "", Json::parse("3"), raw}));
  // A truth value takes any JSON kind: the list [0] counts as true because it is not empty. 2.0 is
  // whole, so it becomes job 2.
  table_.call(room_, "mix", Json::array({"", Json::array({0}), 2.0, nullptr, ""}));
  // -0.5 is true because it is not zero, while 1.5 is not whole and so gives no job number instead
  // of an error.
  table_.call(room_, "mix", Json::array({"", -0.5, 1.5, 0, "x"}));
  table_.call(room_, "mix", Json::array({"", 0.0, -1, false}));
  table_.call(room_, "mix", Json::array({"", nullptr, 9007199254740992.0, Json::object()}));
  const std::vector<Json> expected = {
      {{"text", "中文"}, {"truth", false}, {"number", 3}, {"raw", raw}, {"maybe", "left off"}},
      {{"text", ""}, {"truth", true}, {"number", 2}, {"raw", nullptr}, {"maybe", ""}},
      {{"text", ""}, {"truth", true}, {"number", "none"}, {"raw", 0}, {"maybe", "x"}},
      {{"text", ""}, {"truth", false}, {"number", "none"}, {"raw", false}, {"maybe", "left off"}},
      {{"text", ""}, {"truth", false}, {"number", "none"}, {"raw", Json::object()}, {"maybe", "left off"}},
  };
  EXPECT_EQ(room_.shelf.received, expected);
  // The raw value keeps its members' order.
  EXPECT_EQ(room_.shelf.received[0]["raw"].dump(), R"({"b":[1,2.5,null],"a":"中"})");
}

TEST_F(OperationTableTest, ResultsBecomeJson) {
  EXPECT_EQ(table_.call(room_, "visit", Json::array()), 1);
  EXPECT_EQ(table_.call(room_, "visit", Json::array()), 2);
  EXPECT_EQ(table_.call(room_, "label", Json::array({"甲"})), "书架: 甲");
  // An operation that returns nothing answers JSON null.
  EXPECT_EQ(table_.call(room_, "mix", Json::array({"", 0, 1, 0})), Json());
  EXPECT_EQ(table_.call(room_, "answer", Json::array({1})).dump(), R"({"ok":true,"msg":"started","id":4})");
  EXPECT_EQ(table_.call(room_, "answer", Json::array({0})).dump(), R"({"ok":false,"msg":"不行"})");
}

TEST_F(OperationTableTest, AThrowInsideBecomesTheReadableMessage) {
  EXPECT_EQ(failure("fail", Json::array()), "磁盘已满");
  EXPECT_EQ(failure("failInBridgeTerms", Json::array()), "已拒绝");
}

TEST_F(OperationTableTest, NamesKeepTheOrderTheyWereAddedIn) {
  EXPECT_EQ(table_.names(), (std::vector<std::string>{"visit", "label", "fail", "failInBridgeTerms", "mix", "answer"}));
}

}  // namespace
}  // namespace velmo
