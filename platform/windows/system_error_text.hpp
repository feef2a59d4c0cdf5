#pragma once
// The system's own wording for a Windows error code, as UTF-8. Any thread.

#include <string>

namespace velmo::platform::windows {

std::string system_error_text(unsigned long code);

}  // namespace velmo::platform::windows
