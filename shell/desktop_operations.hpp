#pragma once
// The page's folder and file actions and its request to end the program:
// getDefaultPath, pickFolder, openFolder, openFile, quit.
//
// Threads: any thread except the UI thread (pick_folder blocks until its dialog
// closes). Failures throw std::exception whose what() the page shows.

#include <functional>
#include <memory>
#include <string>

#include "shell/desktop.hpp"
#include "shell/operation_table.hpp"

namespace velmo {

class DesktopOperations {
 public:
  DesktopOperations(std::string default_folder, std::shared_ptr<Desktop> desktop);

  std::string default_path() const { return default_folder_; }
  // The chosen folder, or empty text when the user cancelled.
  std::string pick_folder();
  // Opens the folder (blank: the default folder) in the file manager, creating it first.
  void open_folder(const std::string& path = "");
  // Opens an existing file in its application; any other path does nothing.
  void open_file(const std::string& path);
  // Asks the program to stop every job and end, through the handler given to on_quit.
  void quit();

  // Once, before any bridge call: what quit does. It is called on the caller's thread.
  void on_quit(std::function<void()> handler) { quit_handler_ = std::move(handler); }

  static void describe(OperationTable<DesktopOperations>& table);

 private:
  std::string default_folder_;
  std::shared_ptr<Desktop> desktop_;
  std::function<void()> quit_handler_;
};

}  // namespace velmo
