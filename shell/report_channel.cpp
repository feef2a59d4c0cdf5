#include "shell/report_channel.hpp"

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

void ReportChannel::notice(const Notice& notice) { _js("setNotice", {notice.kind, notice.text}); }

}  // namespace velmo
