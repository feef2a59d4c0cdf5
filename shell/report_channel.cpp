#include "shell/report_channel.hpp"

#include "shell/js_json_literal.hpp"

namespace velmo {

void ReportChannel::attach(std::shared_ptr<ScriptTarget> window) {
  _window_holder = std::move(window);
  _window.store(_window_holder.get(), std::memory_order_release);
}

void ReportChannel::_js(std::string_view fn, const std::vector<JsValue>& args) {
  ScriptTarget* window = _window.load(std::memory_order_acquire);
  if (window == nullptr) return;
  // Nothing that goes wrong here may reach the job that reported.
  try {
    window->run_script(js_call(fn, args.data(), args.size()));
  } catch (...) {
  }
}

namespace {

JsValue pct_value(const ProgressReport& report) {
  return std::visit([](auto value) -> JsValue { return value; }, report.pct);
}

}  // namespace

void ReportChannel::_progress(const ProgressReport& report) {
  _js("setProgress", {pct_value(report), report.phase, report.detail, report.speed, report.eta});
}

void ReportChannel::_progress(const ProgressReport& report, JobId job) {
  _js("setProgress", {pct_value(report), report.phase, report.detail, report.speed, report.eta, job});
}

void ReportChannel::add_item(const HistoryItem& item) { _js("addItem", {item}); }

void ReportChannel::add_item(const HistoryItem& item, JobId job) { _js("addItem", {item, job}); }

namespace {

// {audio,folder,parts:[{number,title,duration,link},...]}
std::string parts_offer_literal(const PartsOffer& offer) {
  std::string parts;
  for (const auto& part : offer.parts) {
    if (!parts.empty()) parts += ',';
    parts += "{number:" + std::to_string(part.number) + ",title:" + js_text_literal(part.title) +
             ",duration:" + js_text_literal(part.duration) + ",link:" + js_text_literal(part.link) + "}";
  }
  return "{audio:" + std::string(offer.audio ? "true" : "false") + ",folder:" + js_text_literal(offer.folder) +
         ",parts:[" + parts + "]}";
}

}  // namespace

void ReportChannel::choose_parts(const PartsOffer& offer) {
  run_call("chooseParts(" + parts_offer_literal(offer) + ")");
}

void ReportChannel::choose_parts(const PartsOffer& offer, JobId job) {
  run_call("chooseParts(" + parts_offer_literal(offer) + "," + std::to_string(job) + ")");
}

void ReportChannel::run_call(const std::string& script) {
  ScriptTarget* window = _window.load(std::memory_order_acquire);
  if (window == nullptr) return;
  try {
    window->run_script(script);
  } catch (...) {
  }
}

void ReportChannel::run_if_defined(std::string_view fn, const std::string& arguments) {
  std::string name(fn);
  run_call("typeof " + name + "==='function'&&" + name + "(" + arguments + ")");
}

void ReportChannel::tools(const nlohmann::ordered_json& record) { run_if_defined("setTools", js_json_literal(record)); }

void ReportChannel::tool_update_line(const std::string& line) { run_if_defined("toolUpdate", js_text_literal(line)); }

void ReportChannel::tool_update_end(int exit_status, const std::string& error) {
  run_if_defined("toolUpdateEnd", std::to_string(exit_status) + "," + js_text_literal(error));
}

void ReportChannel::tool_install_progress(const nlohmann::ordered_json& record) {
  run_if_defined("toolInstallProgress", js_json_literal(record));
}

void ReportChannel::tool_install_end(const nlohmann::ordered_json& record) {
  run_if_defined("toolInstallEnd", js_json_literal(record));
}

void ReportChannel::notice(const Notice& notice) {
  run_if_defined("setNotice", js_text_literal(notice.kind) + "," + js_text_literal(notice.text));
}

void ReportChannel::notice(const Notice& notice, JobId job) {
  run_if_defined("setNotice",
                 js_text_literal(notice.kind) + "," + js_text_literal(notice.text) + "," + std::to_string(job));
}

}  // namespace velmo
