#pragma once
// The program's one window: a native window showing the page, with the bridge
// through which the page calls Api, and the delivery of script calls into the page.
//
// Threads: everything here runs on the UI thread (the thread that started the
// window system and runs the loop), except run_script and the destructor, which
// any thread may call.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "shell/api.hpp"
#include "shell/script_target.hpp"

namespace velmo::ui {

// What closing the window needs of the program's download jobs.
class JobControl {
 public:
  virtual ~JobControl() = default;
  // UI thread; must not block. Jobs started and not yet ended.
  virtual std::size_t running_jobs() = 0;
  // Never on the UI thread (it blocks): ends every job and returns once all have ended.
  virtual void stop_all_jobs() = 0;
};

struct WindowSpec {
  std::string page_file;          // the page to show (absolute path; the UI setting)
  bool allow_automation = false;  // a WebDriver session may take over the page
  // Asked when the window is to close; without it the window closes as if no job ran.
  std::shared_ptr<JobControl> jobs = nullptr;
  // UI thread, once: the page has first finished loading. Work that would compete
  // with the page's load for the processor waits for this.
  std::function<void()> page_loaded = nullptr;
};

// UI thread, once, before anything else of this header. Starts the window system
// and removes the toolkit's own options from the arguments.
void start_window_system(int& argc, char**& argv);

// True when the launch arguments ask for WebDriver automation ("--automation",
// which a test passes through the driver's browser options).
bool automation_requested(int argc, char** argv);

class MainWindow final : public ScriptTarget {
 public:
  struct State;

  // Creates and shows the window and starts loading the page (it loads once the loop
  // runs). `api` serves every bridge call and must outlive them all: calls run on
  // threads of their own and may still be running when the window has closed.
  MainWindow(Api& api, const WindowSpec& options);
  // Any thread. Leaves the native window alone: it lives until it is closed.
  ~MainWindow() override;

  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Any thread; never throws. The script runs in the page on the UI thread, after
  // the scripts this thread handed over earlier; once the window has closed it is dropped.
  void run_script(std::string script) override;

  // Sets the window icon from an image file; a file the toolkit refuses is ignored.
  void set_icon(const std::string& file);
  // Closes the window at once; nothing after that reaches the page.
  void close();
  // The way out of the program while it runs (the page's stop-and-quit, a termination
  // signal, a close request with no job running): stops every job, waits for the page's
  // pending list saves (at most 2 s), then closes. Later calls while it runs do nothing.
  void stop_and_close();
  // Brings the window to the front (another start of the program asked for it).
  void present();
  // Runs the window loop until the window has been closed (at once if it already is).
  void run_until_closed();

 private:
  std::shared_ptr<State> state_;
};

}  // namespace velmo::ui
