#pragma once
// UTF-8 text to and from the UTF-16 text of the Windows API. Every UTF-8 text that
// becomes a path or a wide string passes through here. Any thread.

#include <string>
#include <string_view>

namespace velmo::platform::windows {

// Bytes that are not UTF-8 become U+FFFD.
std::wstring to_wide(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string to_utf8(std::wstring_view wide);

}  // namespace velmo::platform::windows
