#pragma once
// The one command line that CreateProcessW takes, built from an argument vector so
// that the C runtime's parser and CommandLineToArgvW give back exactly those
// arguments. Any thread.

#include <string>
#include <vector>

namespace velmo::platform::windows {

// Every argument is quoted when it is empty or holds a blank, a tab, a line break or
// a quote; backslashes are doubled only where they stand before a quote.
std::wstring command_line(const std::vector<std::wstring>& arguments);

}  // namespace velmo::platform::windows
