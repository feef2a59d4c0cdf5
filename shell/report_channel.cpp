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

void ReportChannel::_progress(const ProgressReport& report) {
  JsValue pct = std::visit([](auto value) -> JsValue { return value; }, report.pct);
  _js("setProgress", {pct, report.phase, report.detail, report.speed, report.eta});
}

void ReportChannel::add_item(const HistoryItem& item) { _js("addItem", {item}); }

void ReportChannel::run_if_defined(std::string_view fn, const std::string& arguments) {
  ScriptTarget* window = _window.load(std::memory_order_acquire);
  if (window == nullptr) return;
  std::string name(fn);
  try {
    window->run_script("typeof " + name + "==='function'&&" + name + "(" + arguments + ")");
  } catch (...) {
  }
}

void ReportChannel::tools(const nlohmann::ordered_json& record) { run_if_defined("setTools", js_json_literal(record)); }

void ReportChannel::tool_update_line(const std::string& line) { run_if_defined("toolUpdate", js_text_literal(line)); }

void ReportChannel::tool_update_end(int exit_status, const std::string& error) {
  run_if_defined("toolUpdateEnd", std::to_string(exit_status) + "," + js_text_literal(error));
}

}  // namespace velmo
