#pragma once
// A loopback server written in Python, as a test sees it: started with its script
// and arguments, it names its port in its first line of digits; the object's end
// ends it (and its whole process group). It also dies with the thread that started
// it and after its own --lifetime. Used from one thread.

#include <optional>
#include <string>
#include <vector>

#include "platform/process.hpp"

namespace velmo::testing {

class ScriptServer {
 public:
  // Throws std::runtime_error when the script cannot be started or names no port
  // within 30 s.
  ScriptServer(const std::string& script, const std::vector<std::string>& arguments);

  int port() const { return port_; }

 private:
  std::optional<platform::ChildProcess> child_;
  int port_ = 0;
};

// The python3 the tests run servers with, and the folder of the support scripts.
std::string test_python();
std::string support_script(const std::string& name);

}  // namespace velmo::testing
