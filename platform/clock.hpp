#pragma once
// The local clock. Safe on any thread.

#include <ctime>

namespace velmo::platform {

// `when` broken down in the local time zone.
std::tm local_time(std::time_t when);

}  // namespace velmo::platform
