/*
 * Builds the JSON record of a progress report by adding keys in a fixed order: the stage, the
 * facts the report holds, then the failed step. The two name functions turn the enums into the
 * words the page reads, so changing a word here changes what the page receives.
 */
#include "shell/job_state_record.hpp"

#include <cmath>
#include <cstdint>

namespace velmo {
namespace {

// A whole number of seconds is written as one (213, not 213.0).
nlohmann::ordered_json seconds_value(double seconds) {
  constexpr double exact_whole_limit = 9007199254740992.0;  // 2^53
  // 213.0 becomes the integer 213 and 213.5 stays a double. The upper limit keeps huge values and
  // infinity away from the cast; NaN fails the equality.
  if (seconds == std::floor(seconds) && seconds < exact_whole_limit) return static_cast<std::int64_t>(seconds);
  return seconds;
}

}  // namespace

std::string_view stage_name(JobStage stage) {
  switch (stage) {
    case JobStage::queued:
      return "queued";
    case JobStage::probing:
      return "probing";
    case JobStage::found:
      return "found";
    case JobStage::downloading:
      return "downloading";
    case JobStage::postprocessing:
      return "postprocessing";
    case JobStage::verifying:
      return "verifying";
    case JobStage::done:
      return "done";
    case JobStage::failed:
      return "failed";
    case JobStage::cancelled:
      return "cancelled";
  }
  // Reached only by a value outside the cases above.
  return "failed";
}

std::string_view failed_step_name(FailedStep step) {
  switch (step) {
    case FailedStep::probe:
      return "probe";
    case FailedStep::download:
      return "download";
    case FailedStep::error:
      return "error";
  }
  return "error";
}

nlohmann::ordered_json job_state_record(const ProgressReport& report) {
  nlohmann::ordered_json record = nlohmann::ordered_json::object();
  record["stage"] = stage_name(report.stage);
  if (const auto& facts = report.facts) {
    if (!facts->title.empty()) record["title"] = facts->title;
    // Tests presence, not value: a known duration of 0 is still written, as 0.
    if (facts->duration) record["duration"] = seconds_value(*facts->duration);
    if (!facts->resolution.empty()) record["resolution"] = facts->resolution;
  }
  if (report.failure) record["failure"] = failed_step_name(*report.failure);
  return record;
}

}  // namespace velmo
