// Shows the folder dialog starting in the first argument's folder and writes the
// chosen folder (UTF-8, empty when cancelled) to standard output, or "error: " and the
// message when no dialog could be shown.

#include <windows.h>

#include <stdexcept>
#include <string>

#include "platform/windows/wide_text.hpp"
#include "window/desktop_services.hpp"

namespace {

void write_out(const std::string& text) {
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::string start = argc > 1 ? velmo::platform::windows::to_utf8(argv[1]) : std::string();
  try {
    write_out(velmo::make_desktop()->choose_folder(start));
  } catch (const std::runtime_error& e) {
    write_out(std::string("error: ") + e.what());
    return 1;
  }
  return 0;
}
