#include "shell/desktop_operations.hpp"

#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "platform/path_text.hpp"
#include "shell/output_folder.hpp"

namespace velmo {

DesktopOperations::DesktopOperations(std::string default_folder, std::shared_ptr<Desktop> desktop)
    : default_folder_(std::move(default_folder)), desktop_(std::move(desktop)) {}

std::string DesktopOperations::pick_folder() { return desktop_->choose_folder(default_folder_); }

void DesktopOperations::open_folder(const std::string& path) {
  desktop_->open_path(prepare_output_folder(path, default_folder_));
}

void DesktopOperations::open_file(const std::string& path) {
  std::error_code ec;
  // System calls would end a path at a NUL character and could reach another file. With an error
  // code, exists answers false on a failed query instead of throwing.
  if (path.empty() || path.find('\0') != std::string::npos ||
      !std::filesystem::exists(platform::path_from_utf8(path), ec))
    return;
  desktop_->open_path(path);
}

void DesktopOperations::quit() {
  if (!quit_handler_) throw std::runtime_error("此功能暂不可用");
  quit_handler_();
}

void DesktopOperations::describe(OperationTable<DesktopOperations>& table) {
  table.add("getDefaultPath", &DesktopOperations::default_path);
  table.add("pickFolder", &DesktopOperations::pick_folder);
  // An absent path becomes empty text, which stands for the default folder.
  table.add("openFolder", [](DesktopOperations& desktop, const std::optional<std::string>& path) {
    desktop.open_folder(path.value_or(""));
  });
  table.add("openFile", &DesktopOperations::open_file);
  table.add("quit", &DesktopOperations::quit);
}

}  // namespace velmo
