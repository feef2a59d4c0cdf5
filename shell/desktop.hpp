#pragma once
// Desktop services the bridge needs: the folder and file choosers and the open action.
// Implemented per platform (platform/<os>/desktop.cpp) and handed to Api.

#include <string>

namespace velmo {

class Desktop {
 public:
  virtual ~Desktop() = default;
  // Any thread except the UI thread: blocks until the user closes a modal,
  // always-on-top folder chooser that starts in `start_folder`. Returns the chosen
  // folder, or empty text when cancelled. Throws std::runtime_error when no dialog
  // can be shown.
  virtual std::string choose_folder(const std::string& start_folder) = 0;
  // As choose_folder, for one existing file; returns its path or empty text.
  virtual std::string choose_file(const std::string& start_folder) = 0;
  // Any thread: opens a file in its default application, or a folder in the file
  // manager. The path is handed over whole (as a file URI), never through a shell.
  // Throws std::runtime_error with a readable message when it cannot be opened.
  virtual void open_path(const std::string& path) = 0;
};

}  // namespace velmo
