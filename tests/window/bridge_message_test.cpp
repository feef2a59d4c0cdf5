/*
 * Sends JSON messages to an Api through serve_bridge_message and checks the answers, which carry
 * an ok flag and a text: the result as JSON on success, a plain message on failure. Posted calls
 * add a number, which posted_call_id reads from the message and posted_answer puts into the reply.
 * Each Api works on a history file in a folder of its test's own, with a desktop that refuses
 * every request, so no dialog opens.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "shell/report_channel.hpp"
#include "window/bridge_protocol.hpp"

namespace velmo::ui {
namespace {

namespace fs = std::filesystem;

// Each method throws, so a test can check that the exception's text arrives as the answer instead
// of leaving serve_bridge_message.
class RefusingDesktop final : public Desktop {
 public:
  std::string choose_folder(const std::string&) override { throw std::runtime_error("没有可用的对话框"); }
  std::string choose_file(const std::string&) override { throw std::runtime_error("没有可用的对话框"); }
  void open_path(const std::string&) override { throw std::runtime_error("无法打开"); }
};

class BridgeMessageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep tests that run at the same time apart. A folder left by an
    // earlier process with the same id is removed first.
    root_ = fs::temp_directory_path() / ("velmo_bridge_message_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // Each call makes a new channel and desktop, but the history file is the same throughout one
  // test.
  Api make_api(const std::string& default_out) {
    StartupSettings settings;
    settings.default_out = default_out;
    settings.history_file = (root_ / "history.json").string();
    return Api(settings, std::make_shared<ReportChannel>(), std::make_shared<RefusingDesktop>());
  }

  fs::path root_;
};

TEST_F(BridgeMessageTest, MalformedMessagesAreRefusedWithoutCallingAnything) {
  Api api = make_api("/默认");
  // Covers empty text, text that is not JSON, an array instead of an object, a missing or
  // non-string method, missing or non-array args, and an object cut before its closing brace.
  // getDefaultPath takes no arguments, so where it is named, only the form of the message is
  // wrong.
  const char* malformed[] = {
      "",
      "not json",
      "[\"getDefaultPath\", []]",
      "{\"args\": []}",
      "{\"method\": 7, \"args\": []}",
      "{\"method\": \"getDefaultPath\"}",
      "{\"method\": \"getDefaultPath\", \"args\": {}}",
      "{\"method\": \"getDefaultPath\", \"args\": []",
  };
  for (const char* message : malformed) {
    const BridgeAnswer answer = serve_bridge_message(api, message);
    EXPECT_FALSE(answer.ok) << message;
    EXPECT_EQ(answer.text, "无效的调用") << message;
  }
}

TEST_F(BridgeMessageTest, ResultsComeBackAsJsonText) {
  Api api = make_api("/home/用户/Desktop/Velmo下载");
  const BridgeAnswer path = serve_bridge_message(api, R"({"method":"getDefaultPath","args":[]})");
  EXPECT_TRUE(path.ok);
  // The text is itself JSON, so a string result keeps its own quotes.
  EXPECT_EQ(path.text, "\"/home/用户/Desktop/Velmo下载\"");

  // An operation without a result answers null; members keep the order they were given.
  const BridgeAnswer saved =
      serve_bridge_message(api, R"({"method":"saveHistory","args":[[{"file":"一.mp4","size":"1.0 MB","n":1.5}]]})");
  EXPECT_TRUE(saved.ok);
  EXPECT_EQ(saved.text, "null");
  const BridgeAnswer loaded = serve_bridge_message(api, R"({"method":"loadHistory","args":[]})");
  EXPECT_TRUE(loaded.ok);
  // The order file, size, n is not alphabetical, so a JSON object that sorts its members would
  // fail here.
  EXPECT_EQ(loaded.text, R"([{"file":"一.mp4","size":"1.0 MB","n":1.5}])");
}

TEST_F(BridgeMessageTest, FailuresCarryTheirText) {
  Api api = make_api(root_.string());
  struct Case {
    const char* message;
    const char* text;
  };
  // _progress must look just like a name that does not exist, so the page cannot call it. The last
  // two texts are those RefusingDesktop throws.
  const Case cases[] = {
      {R"({"method":"nope","args":[]})", "未知的操作: nope"},
      {R"({"method":"_progress","args":[1,"x"]})", "未知的操作: _progress"},
      {R"({"method":"pickFolder","args":[]})", "没有可用的对话框"},
      {R"({"method":"openFolder","args":[""]})", "无法打开"},
  };
  for (const Case& c : cases) {
    const BridgeAnswer answer = serve_bridge_message(api, c.message);
    EXPECT_FALSE(answer.ok) << c.message;
    EXPECT_EQ(answer.text, c.text) << c.message;
  }
  const BridgeAnswer wrong_count = serve_bridge_message(api, R"({"method":"getDefaultPath","args":[1]})");
  EXPECT_FALSE(wrong_count.ok);
  // Only the method's name is required in the text; the rest of the wording is free to change.
  EXPECT_NE(wrong_count.text.find("getDefaultPath"), std::string::npos);
}

TEST_F(BridgeMessageTest, TextThatIsNotUtf8StillReachesThePage) {
  // A folder name in a legacy encoding: the page gets it with replacement characters.
  Api api = make_api(
      "/home/a\xff\xfe"
      "b");
  // Each of the two invalid bytes turns into its own U+FFFD, EF BF BD in UTF-8. The literals are
  // split before "b" because it would otherwise be read as another hex digit of the escape.
  const BridgeAnswer answer = serve_bridge_message(api, R"({"method":"getDefaultPath","args":[]})");
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.text,
            "\"/home/a\xEF\xBF\xBD\xEF\xBF\xBD"
            "b\"");
}

// A posted call carries its number back; a message whose number the page could not
// have sent gets no answer at all.
TEST(PostedCallTest, OnlyAWholeNumberTheBrowserCountsExactlyIsAnId) {
  struct Case {
    const char* message;
    std::optional<std::int64_t> id;
  };
  // The highest accepted id is 2^53 - 1 = 9007199254740991, the largest integer up to which a
  // JavaScript number is exact; one more is refused. 18446744073709551615 is 2^64 - 1, which would
  // turn into -1 if forced into a signed 64-bit value. Some accepted messages have no method: the
  // id is read on its own, so a malformed call can still be answered under its number.
  const Case cases[] = {
      {R"({"id":0,"method":"x","args":[]})", 0},
      {R"({"id":41,"method":"x","args":[]})", 41},
      {R"({"id":9007199254740991})", 9007199254740991},
      {R"({"id":9007199254740992})", std::nullopt},
      {R"({"id":18446744073709551615})", std::nullopt},
      {R"({"id":-1})", std::nullopt},
      {R"({"id":1.5})", std::nullopt},
      {R"({"id":"7"})", std::nullopt},
      {R"({"id":null})", std::nullopt},
      {R"({"method":"x","args":[]})", std::nullopt},
      {R"([7])", std::nullopt},
      {"not json", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(posted_call_id(c.message), c.id) << c.message;
}

TEST_F(BridgeMessageTest, APostedCallIsServedAndAnsweredUnderItsNumber) {
  Api api = make_api("/home/用户/下载");
  // The same text goes to both functions, so serving a call must tolerate the extra id member.
  const std::string message = R"({"id":12,"method":"getDefaultPath","args":[]})";
  const auto id = posted_call_id(message);
  // Has to be an ASSERT, as id is dereferenced next.
  ASSERT_EQ(id, 12);
  // The result is JSON carried inside a JSON string, hence the escaped inner quotes; the page has
  // to parse the text once more.
  EXPECT_EQ(posted_answer(*id, serve_bridge_message(api, message)),
            R"({"id":12,"ok":true,"text":"\"/home/用户/下载\""})");
  // A failure's text is a plain message, so it has no inner quotes.
  EXPECT_EQ(posted_answer(3, serve_bridge_message(api, R"({"id":3,"method":"nope","args":[]})")),
            R"({"id":3,"ok":false,"text":"未知的操作: nope"})");
  // Text that is not UTF-8 cannot make the answer unreadable.
  EXPECT_EQ(posted_answer(4, BridgeAnswer{false, "a\xff"}), "{\"id\":4,\"ok\":false,\"text\":\"a\xEF\xBF\xBD\"}");
}

}  // namespace
}  // namespace velmo::ui
