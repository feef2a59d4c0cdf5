#include "shell/report_channel.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "support/recording_target.hpp"

namespace velmo {
namespace {

TEST(ReportChannel, DropsReportsWhileNoWindowIsAttached) {
  auto target = std::make_shared<testing::RecordingTarget>();
  ReportChannel channel;
  channel._progress({2, "a", "", "", ""});
  channel.attach(target);
  channel._progress({5, "b", "d", "1.0MiB/s", "00:01"});
  channel._progress({27.5, "c", "", "", ""});
  channel.add_item({"f", "1.0 MB", "01:02:03", "/o", "/o/f"});
  channel._js("noArgs", {});
  EXPECT_EQ(target->scripts(),
            (std::vector<std::string>{"setProgress(5,'b','d','1.0MiB/s','00:01')", "setProgress(27.5,'c','','','')",
                                      "addItem({'file': 'f', 'size': '1.0 MB', 'time': '01:02:03', 'folder': '/o', "
                                      "'path': '/o/f'})",
                                      "noArgs()"}));
}

TEST(ReportChannel, AJobsCallsCarryItsNumberAsTheLastArgument) {
  auto target = std::make_shared<testing::RecordingTarget>();
  ReportChannel channel;
  channel.attach(target);
  JobSink& sink = channel;
  sink.progress({5, "b", "d", "1.0MiB/s", "00:01"}, 1);
  sink.progress({27.5, "c'", "", "", ""}, 42);
  sink.progress({0, "⏹ 已取消", "", "", ""}, 18446744073709551615u);
  sink.add_item({"f", "1.0 MB", "01:02:03", "/o", "/o/f"}, 7);
  channel._progress({9, "x", "", "", ""});
  EXPECT_EQ(
      target->scripts(),
      (std::vector<std::string>{"setProgress(5,'b','d','1.0MiB/s','00:01',1)", "setProgress(27.5,\"c'\",'','','',42)",
                                "setProgress(0,'⏹ 已取消','','','',18446744073709551615)",
                                "addItem({'file': 'f', 'size': '1.0 MB', 'time': '01:02:03', 'folder': '/o', "
                                "'path': '/o/f'},7)",
                                "setProgress(9,'x','','','')"}));
}

TEST(ReportChannel, NoticesReachOnlyAPageThatDefinesThemWithTheToolsLineAsText) {
  auto target = std::make_shared<testing::RecordingTarget>();
  ReportChannel channel;
  channel.attach(target);
  JobSink& sink = channel;
  channel.notice({"resolution", "1920x1080"});
  sink.notice({"login", "Format(s) 1080P are missing'</script>"}, 3);
  EXPECT_EQ(target->scripts(),
            (std::vector<std::string>{
                "typeof setNotice==='function'&&setNotice('resolution','1920x1080')",
                "typeof setNotice==='function'&&setNotice('login',\"Format(s) 1080P are missing'</script>\",3)"}));
}

TEST(ReportChannel, EachThreadsCallsKeepTheirOrder) {
  auto target = std::make_shared<testing::RecordingTarget>();
  auto channel = std::make_shared<ReportChannel>();
  channel->attach(target);
  constexpr int kThreads = 8, kReports = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([channel, t] {
      for (int i = 0; i < kReports; ++i) channel->_progress({i, "job" + std::to_string(t), "", "", ""});
    });
  }
  for (auto& thread : threads) thread.join();
  auto scripts = target->scripts();
  ASSERT_EQ(scripts.size(), static_cast<std::size_t>(kThreads * kReports));
  std::vector<int> next(kThreads, 0);
  for (const auto& script : scripts) {
    int pct = 0, job = 0;
    ASSERT_EQ(std::sscanf(script.c_str(), "setProgress(%d,'job%d'", &pct, &job), 2) << script;
    EXPECT_EQ(pct, next[job]++) << script;
  }
}

// A window that fails must not reach the job that reported.
TEST(ReportChannel, AFailingWindowIsIgnored) {
  struct Throwing : ScriptTarget {
    void run_script(std::string) override { throw std::runtime_error("gone"); }
  };
  ReportChannel channel;
  channel.attach(std::make_shared<Throwing>());
  EXPECT_NO_THROW(channel._progress({1, "x", "", "", ""}));
}

}  // namespace
}  // namespace velmo
