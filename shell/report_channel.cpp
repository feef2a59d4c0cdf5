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

void ReportChannel::choose_parts(const PartsOffer& offer) {
  ScriptTarget* window = _window.load(std::memory_order_acquire);
  if (window == nullptr) return;
  std::string parts;
  for (const auto& part : offer.parts) {
    if (!parts.empty()) parts += ',';
    parts += "{number:" + std::to_string(part.number) + ",title:" + js_text_literal(part.title) +
             ",duration:" + js_text_literal(part.duration) + ",link:" + js_text_literal(part.link) + "}";
  }
  try {
    window->run_script("chooseParts({audio:" + std::string(offer.audio ? "true" : "false") +
                       ",folder:" + js_text_literal(offer.folder) + ",parts:[" + parts + "]})");
  } catch (...) {
  }
}

}  // namespace velmo
