#pragma once
// Child processes, always started from an argument vector (never through a shell).
// Every child leads its own process group, reads stdin from /dev/null and is killed
// when the thread that started it ends (so a child never outlives its job's thread,
// nor the program when it is killed outright). On Windows the group is a job object
// that ends with the program, stdin is NUL and no console window is shown when the
// caller passes CREATE_NO_WINDOW.
// Threads: any thread may start processes; one ChildProcess object is used by one
// thread at a time. A StopRequest may be made from any thread.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velmo::platform {

struct ProcessError {
  std::string message;
};

// The wait was given up because a stop was requested.
struct Stopped {};

// How long a child group gets to end after the polite signal before it is killed.
inline constexpr std::chrono::milliseconds kStopGrace = std::chrono::seconds(2);

// A one-way flag that wakes a thread waiting on a child. Thread-safe.
class StopRequest {
 public:
  StopRequest();
  ~StopRequest();
  StopRequest(const StopRequest&) = delete;
  StopRequest& operator=(const StopRequest&) = delete;

  void request() noexcept;
  bool requested() const noexcept { return requested_.load(std::memory_order_acquire); }
  // For the waiting side: what becomes signalled once requested (a descriptor that
  // becomes readable; on Windows an event handle), or -1 when there is none.
  std::intptr_t wake_handle() const noexcept { return wake_; }

 private:
  std::atomic<bool> requested_{false};
  std::intptr_t wake_ = -1;
};

// Raw bytes as the child wrote them; decoding is the caller's business.
struct CapturedRun {
  int exit_status = 0;  // the exit code, or minus the signal number that ended it
  std::string out;
  std::string err;
  bool ended_early = false;  // `enough` said so; the child was ended, not finished
};

// Runs argv[0] (looked up on PATH when it holds no "/") with stdout and stderr
// captured separately. When `limit` runs out the child and everything it started
// are killed and reaped, and the answer is an error; when `stop` is requested they
// are ended (terminate, then kill after kStopGrace) and the answer is Stopped.
// Each stream keeps its first 8 MiB and its last 64 KiB; a runaway child's middle is dropped.
// With `enough`, every piece of stdout is handed to it as it arrives; once it answers
// true the child and everything it started are ended (terminate, then kill after
// kStopGrace) and the answer is what was captured so far, marked ended_early.
std::variant<CapturedRun, ProcessError, Stopped> run_captured(const std::vector<std::string>& argv,
                                                              std::chrono::milliseconds limit, unsigned creation_flags,
                                                              const StopRequest* stop = nullptr,
                                                              const std::function<bool(std::string_view)>& enough = {});

// Runs argv[0] like run_captured, with stdout and stderr merged into one pipe, and
// hands each piece of output to `on_output` on the calling thread as it arrives.
// Answers the exit status (same convention); when `limit` runs out the child and
// everything it started are killed and reaped, and the answer is an error.
std::variant<int, ProcessError> run_streamed(const std::vector<std::string>& argv, std::chrono::milliseconds limit,
                                             unsigned creation_flags,
                                             const std::function<void(std::string_view)>& on_output);

// A running child whose stdout and stderr share one pipe, read as output arrives.
// Move-only. Dropping an object that was not waited for ends the child's group as
// stop() does.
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
  // The same, but gives up with Stopped as soon as `stop` is requested.
  std::variant<std::size_t, ProcessError, Stopped> read(std::span<char> buffer, const StopRequest& stop);
  // Output still buffered in the pipe, without waiting for more; 0 when there is none.
  std::size_t read_available(std::span<char> buffer);
  // Blocks until the child ends; the same status convention as CapturedRun.
  std::variant<int, ProcessError> wait();
  // Ends the child's whole process group: terminate, then kill whatever is left after
  // `grace`; reaps the child and returns once no process of the group is running.
  // Windows has no polite request that a child without a console window receives:
  // there the whole job is ended at once and `grace` goes unused.
  std::variant<int, ProcessError> stop(std::chrono::milliseconds grace = kStopGrace);

  // The child's process id, which on POSIX also names its process group; -1 once it
  // has been waited for or stopped.
  int process_group() const;

 private:
  // What this platform holds of a running child; each platform defines it.
  struct Native;
  explicit ChildProcess(std::unique_ptr<Native> native);

  std::unique_ptr<Native> native_;
};

}  // namespace velmo::platform
