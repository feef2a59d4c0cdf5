/*
 * Turns the page's requests about the tools into calls on the shared maintenance object, and its
 * refusals into answers the page can show. Each starter passes through started_or, so an ok answer
 * means only that the work was launched; its outcome reaches the page later through the report
 * channel. describe binds the names the page calls to these methods.
 */
#include "shell/tool_operations.hpp"

#include <optional>
#include <string>
#include <utility>

#include "platform/locations.hpp"

namespace velmo {
namespace {

// The optional holds the reason for a refusal, so a present value means not started and an absent
// one means success.
StartAnswer started_or(const std::optional<std::string>& refusal) {
  return refusal ? StartAnswer{false, *refusal} : StartAnswer{true, "started"};
}

}  // namespace

ToolOperations::ToolOperations(std::shared_ptr<YtdlpMaintenance> maintenance, std::shared_ptr<Desktop> desktop)
    : maintenance_(std::move(maintenance)), desktop_(std::move(desktop)) {}

ToolOperations::Json ToolOperations::tools() const { return maintenance_->latest(); }

StartAnswer ToolOperations::update() { return started_or(maintenance_->update()); }

StartAnswer ToolOperations::install_ffmpeg() { return started_or(maintenance_->install_ffmpeg()); }

StartAnswer ToolOperations::roll_back() { return started_or(maintenance_->roll_back()); }

StartAnswer ToolOperations::install_from_file() {
  const std::string chosen = desktop_->choose_file(platform::home_folder());
  if (chosen.empty()) return StartAnswer{false, ""};
  return started_or(maintenance_->install_from_file(chosen));
}

void ToolOperations::start_check() { maintenance_->start(); }

void ToolOperations::describe(OperationTable<ToolOperations>& table) {
  table.add("getTools", &ToolOperations::tools);
  table.add("updateTool", &ToolOperations::update);
  table.add("installFfmpeg", &ToolOperations::install_ffmpeg);
  table.add("rollbackTool", &ToolOperations::roll_back);
  table.add("installToolFromFile", &ToolOperations::install_from_file);
}

}  // namespace velmo
