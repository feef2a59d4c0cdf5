#include "shell/job_state_record.hpp"

#include <cmath>
#include <cstdint>

namespace velmo {
namespace {

// A whole number of seconds is written as one (213, not 213.0).
nlohmann::ordered_json seconds_value(double seconds) {
  constexpr double kExactWholeLimit = 9007199254740992.0;  // 2^53
  if (seconds == std::floor(seconds) && seconds < kExactWholeLimit) return static_cast<std::int64_t>(seconds);
  return seconds;
}

}  // namespace

std::string_view stage_name(JobStage stage) {
  switch (stage) {
    case JobStage::Probing:
      return "probing";
    case JobStage::Found:
      return "found";
    case JobStage::Downloading:
      return "downloading";
    case JobStage::Postprocessing:
      return "postprocessing";
    case JobStage::Verifying:
      return "verifying";
    case JobStage::Done:
      return "done";
    case JobStage::Failed:
      return "failed";
    case JobStage::Cancelled:
      return "cancelled";
  }
  return "failed";
}

std::string_view failed_step_name(FailedStep step) {
  switch (step) {
    case FailedStep::Probe:
      return "probe";
    case FailedStep::Download:
      return "download";
    case FailedStep::Error:
      return "error";
  }
  return "error";
}

nlohmann::ordered_json job_state_record(const ProgressReport& report) {
  nlohmann::ordered_json record = nlohmann::ordered_json::object();
  record["stage"] = stage_name(report.stage);
  if (const auto& facts = report.facts) {
    if (!facts->title.empty()) record["title"] = facts->title;
    if (facts->duration) record["duration"] = seconds_value(*facts->duration);
    if (!facts->resolution.empty()) record["resolution"] = facts->resolution;
  }
  if (report.failure) record["failure"] = failed_step_name(*report.failure);
  return record;
}

}  // namespace velmo
