#include <objbase.h>
#include <windows.h>

#include <string_view>

#include "window/win32/dispatch_window.hpp"
#include "window/window.hpp"

namespace velmo::ui {

void start_window_system(int&, char**&) {
  // The web view lives in a single-threaded apartment: its handlers run on this thread.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  win32::start_dispatch_window();
}

bool automation_requested(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--automation") return true;
  }
  return false;
}

}  // namespace velmo::ui
