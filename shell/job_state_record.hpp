#pragma once
// A report's state as the page reads it, the last argument of setProgress:
// {stage, title, duration, resolution, failure}, where stage is one of probing,
// found, downloading, postprocessing, verifying, done, failed, cancelled; the facts
// only once the probe found them and only those it gave; failure (probe, download
// or error) only for a failed job. Pure; safe on any thread.

#include <nlohmann/json.hpp>
#include <string_view>

#include "engine/reports.hpp"

namespace velmo {

std::string_view stage_name(JobStage stage);
std::string_view failed_step_name(FailedStep step);
nlohmann::ordered_json job_state_record(const ProgressReport& report);

}  // namespace velmo
