#include "shell/report_channel.hpp"

#include "shell/job_state_record.hpp"

namespace velmo {

void ReportChannel::attach(std::shared_ptr<ScriptTarget> window) {
  window_holder_ = std::move(window);
  // The holder is set first, so the published pointer already has an owner. Release here pairs
  // with the acquire in run(): a thread that sees the pointer also sees the window fully built.
  window_.store(window_holder_.get(), std::memory_order_release);
}

void ReportChannel::keep_history(std::shared_ptr<history::HistoryList> list, std::string data_folder) {
  history_ = std::move(list);
  data_folder_ = std::move(data_folder);
}

void ReportChannel::run(const ScriptCall& call) {
  ScriptTarget* window = window_.load(std::memory_order_acquire);
  if (window == nullptr) return;
  // Nothing that goes wrong here may reach the job that reported.
  try {
    window->run_script(call.script());
  } catch (...) {
  }
}

namespace {

JsValue pct_value(const ProgressReport& report) {
  // The generic lambda turns whichever type `pct` holds into a JsValue, so the page gets the
  // number or text as the report gave it.
  return std::visit([](auto value) -> JsValue { return value; }, report.pct);
}

nlohmann::ordered_json parts_offer_record(const PartsOffer& offer) {
  nlohmann::ordered_json parts = nlohmann::ordered_json::array();
  for (const auto& part : offer.parts) {
    nlohmann::ordered_json record{
        {"number", part.number}, {"title", part.title}, {"duration", part.duration}, {"link", part.link}};
    if (part.item != 0) record["item"] = part.item;
    if (!part.chosen) record["chosen"] = false;
    parts.push_back(std::move(record));
  }
  nlohmann::ordered_json record{{"audio", offer.audio}, {"folder", offer.folder}, {"parts", std::move(parts)}};
  if (!offer.list_kind.empty()) record["list"] = {{"kind", offer.list_kind}, {"title", offer.list_title}};
  return record;
}

}  // namespace

void ReportChannel::progress(JobId job, const ProgressReport& report) {
  run(ScriptCall("setProgress")
          .arg(pct_value(report))
          .arg(report.phase)
          .arg(report.detail)
          .arg(report.speed)
          .arg(report.eta)
          .arg(job)
          .json_arg(job_state_record(report)));
}

void ReportChannel::add_item(JobId job, const HistoryItem& item) {
  if (history_) {
    history_->add(item);
    if (history_->first_failed_save()) run(ScriptCall("showStorageProblem").arg(data_folder_));
  }
  run(ScriptCall("addItem").arg(item).arg(job));
}

void ReportChannel::choose_parts(JobId job, const PartsOffer& offer) {
  run(ScriptCall("chooseParts").json_arg(parts_offer_record(offer)).arg(job));
}

void ReportChannel::notice(JobId job, const Notice& notice) {
  run(ScriptCall::if_defined("setNotice").arg(notice.kind).arg(notice.text).arg(job));
}

void ReportChannel::tools(const nlohmann::ordered_json& record) {
  run(ScriptCall::if_defined("setTools").json_arg(record));
}

void ReportChannel::tool_update_line(const std::string& line) { run(ScriptCall::if_defined("toolUpdate").arg(line)); }

void ReportChannel::tool_update_end(int exit_status, const std::string& error) {
  run(ScriptCall::if_defined("toolUpdateEnd").arg(exit_status).arg(error));
}

void ReportChannel::tool_install_progress(const nlohmann::ordered_json& record) {
  run(ScriptCall::if_defined("toolInstallProgress").json_arg(record));
}

void ReportChannel::tool_install_end(const nlohmann::ordered_json& record) {
  run(ScriptCall::if_defined("toolInstallEnd").json_arg(record));
}

}  // namespace velmo
