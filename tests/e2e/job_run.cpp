/*
 * Runs one download through a JobHarness and turns the page scripts it caused into a JobRecord
 * whose scripts and parsed calls line up index by index. The report builders give the expected
 * texts that recorded calls are compared with. expect_failed_job relies on that pairing, reading
 * scripts[i] to explain what is wrong with calls[i].
 */
#include "job_run.hpp"

#include <gtest/gtest.h>

#include "engine/video_facts.hpp"

namespace velmo::e2e {

JobRecord run_job(JobHarness& harness, const std::string& link, bool audio, const std::string& folder,
                  std::chrono::milliseconds limit) {
  JobRecord record;
  // A harness that ran jobs before: only what follows is this job's.
  const std::size_t earlier_scripts = harness.scripts().size();
  // Both counts must be taken before the download starts. With 2 jobs ended earlier, the wait
  // below is for 3.
  const std::size_t earlier_ends = harness.job_ends();
  // Read before the start and again after the end, so a clock time the job stamps falls between
  // the two.
  record.started = std::time(nullptr);
  StartAnswer answer = harness.api().jobs().download(link, audio, folder);
  EXPECT_TRUE(answer.ok && answer.msg == "started" && answer.id.has_value()) << answer.msg;
  if (!answer.ok || !answer.id) return record;
  record.id = *answer.id;
  record.ended = harness.wait_for_job_ends(earlier_ends + 1, limit);
  record.finished = std::time(nullptr);
  record.scripts = harness.scripts();
  // With 5 earlier scripts, indexes 0 to 4 go and the new job's first script becomes scripts[0].
  record.scripts.erase(record.scripts.begin(), record.scripts.begin() + static_cast<std::ptrdiff_t>(earlier_scripts));
  EXPECT_TRUE(record.ended) << "the job did not end within " << limit.count()
                            << " ms; last script: " << (record.scripts.empty() ? "(none)" : record.scripts.back());
  std::vector<PageCall> calls;
  for (std::size_t i = 0; i < record.scripts.size(); ++i) {
    auto call = parse_numbered_call(record.scripts[i]);
    // Returning here leaves record.calls empty, since the parsed calls are handed over only after
    // the whole loop.
    if (!call) {
      ADD_FAILURE() << "not a page call in literal form: " << record.scripts[i];
      return record;
    }
    EXPECT_EQ(call->job, record.id) << "call " << i << " does not carry the job's number";
    EXPECT_EQ(render_page_call(call->call, record.id), record.scripts[i]) << "call " << i << " does not read back";
    calls.push_back(std::move(call->call));
  }
  record.calls = std::move(calls);
  return record;
}

std::string announce_script(JobId job) {
  return "setProgress(2,'🔍 正在解析视频信息…','调用 yt-dlp 获取元数据','',''," + std::to_string(job) +
         ",{'stage':'probing'})";
}

std::string phase_text(bool audio) { return audio ? "🎵 下载音频" : "⬇ 下载视频"; }

ProgressReport found_report(const std::string& title, const std::string& duration, const std::string& resolution) {
  return ProgressReport{.pct = 5,
                        .phase = "📺 已找到: " + title,
                        .detail = "时长 " + duration + "s · 清晰度 " + resolution,
                        .stage = JobStage::found,
                        .facts = video_facts(ProbeEntry{title, duration, resolution})};
}

ProgressReport command_report(bool audio) {
  return ProgressReport{5, phase_text(audio) + "…", "正在调用 yt-dlp 下载", "", ""};
}

std::string expect_failed_job(const JobRecord& record, const std::string& phase) {
  if (record.calls.empty()) {
    ADD_FAILURE() << "no page calls recorded";
    return "";
  }
  EXPECT_EQ(record.scripts.front(), announce_script(record.id));
  // Stops one short of the end, because the last call is the failure report and is checked
  // separately.
  for (std::size_t i = 0; i + 1 < record.calls.size(); ++i) {
    const auto* report = as_report(record.calls[i]);
    EXPECT_TRUE(report != nullptr) << "an item was announced by a failed job: " << record.scripts[i];
    if (report) {
      // The upper bound of 96 shuts out the 98 and 100 of a finishing job, and 0 is left to the
      // last report.
      double pct = pct_value(*report);
      EXPECT_TRUE(pct > 0 && pct <= 96) << "call " << i << " of a failed job: " << record.scripts[i];
    }
  }
  const auto* last = as_report(record.calls.back());
  if (last == nullptr) {
    ADD_FAILURE() << "the last call is not a report: " << record.scripts.back();
    return "";
  }
  EXPECT_EQ(last->pct, Percent(0));
  EXPECT_EQ(last->phase, phase);
  EXPECT_EQ(last->stage, JobStage::failed);
  EXPECT_TRUE(last->failure.has_value());
  EXPECT_EQ(last->speed, "");
  EXPECT_EQ(last->eta, "");
  return last->detail;
}

}  // namespace velmo::e2e
