/*
 * Asks Windows to describe an error code, trims the message's end and returns it as UTF-8.
 */
#include "platform/windows/system_error_text.hpp"

#include <windows.h>

#include <string_view>

#include "platform/windows/wide_text.hpp"

namespace velmo::platform::windows {

std::string system_error_text(unsigned long code) {
  wchar_t* text = nullptr;
  const DWORD length =
      ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  // A code without a system message still gives text, with its number in decimal.
  if (length == 0 || text == nullptr) return "Windows error " + std::to_string(code);
  std::wstring_view message(text, length);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ')) {
    message.remove_suffix(1);
  }
  // Converted before LocalFree, because message only views the system's buffer.
  std::string utf8 = to_utf8(message);
  ::LocalFree(text);
  return utf8;
}

}  // namespace velmo::platform::windows
