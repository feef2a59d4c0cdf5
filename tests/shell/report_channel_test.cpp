/*
 * Checks the exact JavaScript calls that a ReportChannel sends to the window attached to it. A
 * test attaches a recording target, reports through the channel and compares the recorded scripts
 * as whole strings, which pins quoting, key order, number format and the place of the job number.
 * A report made before a target is attached is dropped and not kept for later, so attaching has to
 * come first. The last two tests cover reports from several threads at once and a target that
 * throws.
 */
#include "shell/report_channel.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "support/recording_target.hpp"

namespace velmo {
namespace {

TEST(ReportChannel, DropsReportsWhileNoWindowIsAttached) {
  auto target = std::make_shared<testing::RecordingTarget>();
  ReportChannel channel;
  // This report must leave no trace: the list compared below starts with the one at 5 percent,
  // sent after the attach.
  channel.progress(1, {2, "a", "", "", ""});
  channel.attach(target);
  channel.progress(1, {5, "b", "d", "1.0MiB/s", "00:01", JobStage::downloading});
  channel.add_item(1, {"f", "1.0 MB", "01:02:03", "/o", "/o/f"});
  channel.run(ScriptCall("noArgs"));
  // The spacing differs by call and is part of what is compared: addItem's object has a space
  // after each colon and comma, while the state object in setProgress has none.
  EXPECT_EQ(target->scripts(),
            (std::vector<std::string>{"setProgress(5,'b','d','1.0MiB/s','00:01',1,{'stage':'downloading'})",
                                      "addItem({'file': 'f', 'size': '1.0 MB', 'time': '01:02:03', 'folder': '/o', "
                                      "'path': '/o/f'},1)",
                                      "noArgs()"}));
}

TEST(ReportChannel, AReportCarriesItsJobsNumberAndThenItsState) {
  struct Case {
    ProgressReport report;
    JobId job;
    std::string script;
  };
  // The title holds a single quote, a line break and a closing script tag. In the script it is put
  // in double quotes, the break becomes \n and the tag stays as it is. The duration 213.0 is
  // written as 213.
  const VideoFacts facts{"标题 'quoted'\n</script>", 213.0, "1920x1080"};
  // A report that names no stage is sent as 'probing'. Empty texts and absent durations are left
  // out of the state, but a duration of 0.0 is a value and is sent as 0. 'failure' comes after the
  // facts. The job 18446744073709551615 is the largest 64-bit unsigned number; printed by way of a
  // double it would end in 616.
  const Case cases[] = {
      {{2, "a", "", "", ""}, 1, "setProgress(2,'a','','','',1,{'stage':'probing'})"},
      {{27.5, "c'", "", "", "", JobStage::downloading, std::nullopt, facts},
       42,
       "setProgress(27.5,\"c'\",'','','',42,{'stage':'downloading','title':\"标题 'quoted'\\n</script>\","
       "'duration':213,'resolution':'1920x1080'})"},
      // Only the facts the probe gave; a fractional duration stays one.
      {{96, "m", "", "", "", JobStage::postprocessing, std::nullopt, VideoFacts{"t", 12.5, ""}},
       3,
       "setProgress(96,'m','','','',3,{'stage':'postprocessing','title':'t','duration':12.5})"},
      {{98, "v", "", "", "", JobStage::verifying, std::nullopt, VideoFacts{"", std::nullopt, "audio only"}},
       3,
       "setProgress(98,'v','','','',3,{'stage':'verifying','resolution':'audio only'})"},
      {{100, "d", "", "", "", JobStage::done}, 3, "setProgress(100,'d','','','',3,{'stage':'done'})"},
      {{5, "f", "", "", "", JobStage::found, std::nullopt, VideoFacts{"t", 0.0, "1x1"}},
       3,
       "setProgress(5,'f','','','',3,{'stage':'found','title':'t','duration':0,'resolution':'1x1'})"},
      {{0, "❌ 解析失败", "e", "", "", JobStage::failed, FailedStep::probe},
       7,
       "setProgress(0,'❌ 解析失败','e','','',7,{'stage':'failed','failure':'probe'})"},
      {{0, "x", "", "", "", JobStage::failed, FailedStep::download, VideoFacts{"t", std::nullopt, ""}},
       7,
       "setProgress(0,'x','','','',7,{'stage':'failed','title':'t','failure':'download'})"},
      {{0, "x", "", "", "", JobStage::failed, FailedStep::error},
       7,
       "setProgress(0,'x','','','',7,{'stage':'failed','failure':'error'})"},
      {{0, "⏹ 已取消", "", "", "", JobStage::cancelled},
       18446744073709551615u,
       "setProgress(0,'⏹ 已取消','','','',18446744073709551615,{'stage':'cancelled'})"},
  };
  for (const auto& c : cases) {
    // A fresh target and channel for each case, so that the recorded list holds that case's script
    // and nothing else.
    auto target = std::make_shared<testing::RecordingTarget>();
    ReportChannel channel;
    channel.attach(target);
    channel.progress(c.job, c.report);
    EXPECT_EQ(target->scripts(), std::vector<std::string>{c.script});
  }
}

TEST(ReportChannel, OfferedPartsAndNoticesCarryTheJobsNumberLast) {
  auto target = std::make_shared<testing::RecordingTarget>();
  ReportChannel channel;
  channel.attach(target);
  // The quote mark follows the text: /o' holds a single quote and is put in double quotes, while
  // P"2 holds a double quote and stays in single ones with no escape.
  channel.choose_parts(4, PartsOffer{true, "/o'", {{1, "P1", "12", "https://h/v?p=1"}, {2, "P\"2", "?", "l"}}});
  // Unlike chooseParts, setNotice is sent behind a typeof test, so a page that doesn't define it
  // skips the call without an error.
  channel.notice(3, {"login", "Format(s) 1080P are missing'</script>"});
  EXPECT_EQ(target->scripts(),
            (std::vector<std::string>{
                "chooseParts({'audio':true,'folder':\"/o'\",'parts':[{'number':1,'title':'P1','duration':'12',"
                "'link':'https://h/v?p=1'},{'number':2,'title':'P\"2','duration':'?','link':'l'}]},4)",
                "typeof setNotice==='function'&&setNotice('login',\"Format(s) 1080P are missing'</script>\",3)"}));
}

TEST(ReportChannel, AnEntrysItemOnlyWhenItHasOneAndChosenOnlyWhenNot) {
  auto target = std::make_shared<testing::RecordingTarget>();
  ReportChannel channel;
  channel.attach(target);
  // The last two values of a part are its item and whether it is chosen. Part 1 has item 0, so
  // only 'chosen':false is written; part 2 has item 2 and the default choice, so only 'item':2;
  // part 3 shows both. The two texts after the parts become 'list', a key that is absent in the
  // test above, where they aren't given.
  channel.choose_parts(5, PartsOffer{false,
                                     "/o",
                                     {{1, "a", "", "L", 0, false}, {2, "b", "3", "L", 2}, {3, "c", "", "M", 7, false}},
                                     "收藏夹",
                                     "t"});
  EXPECT_EQ(target->scripts(),
            (std::vector<std::string>{
                "chooseParts({'audio':false,'folder':'/o','parts':[{'number':1,'title':'a','duration':'','link':'L',"
                "'chosen':false},{'number':2,'title':'b','duration':'3','link':'L','item':2},{'number':3,'title':'c',"
                "'duration':'','link':'M','item':7,'chosen':false}],'list':{'kind':'收藏夹','title':'t'}},5)"}));
}

TEST(ReportChannel, ToolReportsReachOnlyAPageThatDefinesThem) {
  auto target = std::make_shared<testing::RecordingTarget>();
  ReportChannel channel;
  channel.attach(target);
  channel.tool_update_line("line'");
  channel.tool_update_end(2, "");
  // The page receives the keys in the order given here, because ordered_json keeps the order of
  // insertion.
  channel.tools(nlohmann::ordered_json{{"ok", true}, {"path", "/p"}});
  // A bare ScriptCall, as in the first test, is sent without the typeof guard; if_defined adds it.
  channel.run(ScriptCall::if_defined("noArgs"));
  EXPECT_EQ(target->scripts(),
            (std::vector<std::string>{"typeof toolUpdate==='function'&&toolUpdate(\"line'\")",
                                      "typeof toolUpdateEnd==='function'&&toolUpdateEnd(2,'')",
                                      "typeof setTools==='function'&&setTools({'ok':true,'path':'/p'})",
                                      "typeof noArgs==='function'&&noArgs()"}));
}

TEST(ReportChannel, EachThreadsCallsKeepTheirOrder) {
  auto target = std::make_shared<testing::RecordingTarget>();
  auto channel = std::make_shared<ReportChannel>();
  channel->attach(target);
  // 8 threads with 500 reports each must leave exactly 4000 scripts, none lost and none doubled.
  constexpr int kThreads = 8, kReports = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // `t` is captured by value because the loop goes on changing it while the threads run. Each
    // thread holds its own share of the channel.
    threads.emplace_back([channel, t] {
      for (int i = 0; i < kReports; ++i) channel->progress(1, {i, "job" + std::to_string(t), "", "", ""});
    });
  }
  // The scripts are read only after every thread has ended, so the list is complete.
  for (auto& thread : threads) thread.join();
  auto scripts = target->scripts();
  ASSERT_EQ(scripts.size(), static_cast<std::size_t>(kThreads * kReports));
  // The percentage expected next from each thread. Threads may interleave freely; only the order
  // within one thread is fixed.
  std::vector<int> next(kThreads, 0);
  for (const auto& script : scripts) {
    int pct = 0, job = 0;
    // All reports use job 1, so the sending thread is known only by its text:
    // "setProgress(17,'job3'" gives pct 17 and job 3. A result of 2 means that both numbers were
    // read, which makes `job` fit to index `next`.
    ASSERT_EQ(std::sscanf(script.c_str(), "setProgress(%d,'job%d'", &pct, &job), 2) << script;
    EXPECT_EQ(pct, next[job]++) << script;
  }
}

// A window that fails must not reach the job that reported.
TEST(ReportChannel, AFailingWindowIsIgnored) {
  struct Throwing : ScriptTarget {
    // Unless the channel catches this, it comes out of the progress call below.
    void run_script(std::string) override { throw std::runtime_error("gone"); }
  };
  ReportChannel channel;
  channel.attach(std::make_shared<Throwing>());
  EXPECT_NO_THROW(channel.progress(1, {1, "x", "", "", ""}));
}

}  // namespace
}  // namespace velmo
