/*
 * Breaks a time into local calendar fields through the reentrant localtime_s.
 */
#include "platform/clock.hpp"

namespace velmo::platform {

std::tm local_time(std::time_t when) {
  std::tm local{};
  localtime_s(&local, &when);
  return local;
}

}  // namespace velmo::platform
