#pragma once
// A private X server for one test process: Xvfb on the first free display number.

#include <string>

namespace velmo::testing {

class XvfbDisplay {
 public:
  // Starts Xvfb and waits (at most ten seconds) until it accepts clients.
  // Throws std::runtime_error when it does not come up.
  XvfbDisplay();
  // Stops the server this object started, and no other process.
  ~XvfbDisplay();
  XvfbDisplay(const XvfbDisplay&) = delete;
  XvfbDisplay& operator=(const XvfbDisplay&) = delete;

  // The value for DISPLAY, e.g. ":3".
  const std::string& name() const { return name_; }

 private:
  int pid_ = -1;
  std::string name_;
};

}  // namespace velmo::testing
