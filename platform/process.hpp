#pragma once
// Child processes, always started from an argument vector (never through a shell).
// Threads: any thread may start processes; one ChildProcess object is used by one
// thread at a time.

#include <chrono>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace velmo::platform {

struct ProcessError {
  std::string message;
};

// Raw bytes as the child wrote them; decoding is the caller's business.
struct CapturedRun {
  int exit_status = 0;  // the exit code, or minus the signal number that ended it
  std::string out;
  std::string err;
};

// Runs argv[0] (looked up on PATH when it holds no "/") with stdout and stderr
// captured separately. When `limit` runs out the child and everything it started
// are killed and reaped, and the answer is an error. Each stream keeps its first
// 8 MiB and its last 64 KiB; a runaway child's middle is dropped.
std::variant<CapturedRun, ProcessError> run_captured(const std::vector<std::string>& argv,
                                                     std::chrono::milliseconds limit, unsigned creation_flags);

// A running child whose stdout and stderr share one pipe, read as output arrives.
// Move-only. Dropping an object that was not waited for leaves the child running
// (it is reaped in the background once it ends).
class ChildProcess {
 public:
  static std::variant<ChildProcess, ProcessError> start_merged(const std::vector<std::string>& argv,
                                                               unsigned creation_flags);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  // Blocks until some output arrives; 0 bytes means the output has ended.
  std::variant<std::size_t, ProcessError> read(std::span<char> buffer);
  // Blocks until the child ends; the same status convention as CapturedRun.
  std::variant<int, ProcessError> wait();

 private:
  // What this platform holds of a running child; each platform defines it.
  struct Native;
  explicit ChildProcess(std::unique_ptr<Native> native);

  std::unique_ptr<Native> native_;
};

}  // namespace velmo::platform
