/*
 * Starts programs without a shell, each in a process group of its own, and captures, streams or
 * hands over their output. spawn forks, and the child sends an exec failure back through a pipe.
 * Its callers then close their copies of the output's write ends, read until the output ends and
 * reap the child. A reaped pid may be reused, so ChildProcess forgets its pid as soon as waiting
 * or stopping begins. StopRequest pairs a flag with an event descriptor, so that a blocked poll
 * wakes when a stop is asked for.
 */
#include "platform/process.hpp"

#include "platform/bounded_capture.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>
#include <utility>

extern char** environ;

namespace velmo::platform {
namespace {

// Owns one file descriptor; closes it on destruction.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  Fd read_end;
  Fd write_end;
};

std::string errno_text(int error) { return std::strerror(error); }

std::variant<Pipe, ProcessError> make_pipe() {
  int fds[2];
  // Close-on-exec is set as the pipe is made, so a child forked by another thread at the same
  // moment cannot carry an end past its exec and hold back the end of output.
  if (::pipe2(fds, O_CLOEXEC) != 0) return ProcessError{"pipe: " + errno_text(errno)};
  return Pipe{Fd(fds[0]), Fd(fds[1])};
}

// Exit code 3 gives 3; death by SIGKILL (9) gives -9, so a negative value tells a signal from a
// normal exit.
int decode_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return -WTERMSIG(status);
  return -1;
}

// Blocks without a limit until the child ends. Reaping frees the pid, so the caller must not
// signal it afterwards.
std::variant<int, ProcessError> wait_for(int pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return ProcessError{"waitpid: " + errno_text(errno)};
  }
  return decode_status(status);
}

// The program argv[0] names, found before the fork (the child may only make
// async-signal-safe calls): a name holding "/" as it is, else the first
// executable file of that name in a folder of PATH.
std::variant<std::string, ProcessError> resolve_program(const std::string& name) {
  // Not checked here: if it cannot run, execve fails and the child reports it.
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::string_view folders = path != nullptr ? path : "/bin:/usr/bin";
  int error = ENOENT;
  for (;;) {
    auto colon = folders.find(':');
    std::string folder(folders.substr(0, colon));
    // An empty entry means the current folder: "/usr/bin::/bin" is searched as /usr/bin, then ".",
    // then /bin.
    std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + name;
    struct stat info {};
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
      // Remembered while the search goes on, so that the final error says permission denied rather
      // than not found.
      error = EACCES;
    }
    if (colon == std::string_view::npos) break;
    folders.remove_prefix(colon + 1);
  }
  return ProcessError{"无法启动 " + name + ": " + errno_text(error)};
}

// Blocks every signal of the calling thread for the duration of a fork, so that no
// handler of the program runs in the child before exec.
class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &saved_);
  }
  ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t saved_{};
};

// In the forked child: async-signal-safe calls only. Never returns.
[[noreturn]] void exec_child(const char* program, char* const* args, int out_fd, int err_fd, pid_t parent,
                             int report_fd) {
  ::setpgid(0, 0);
  // The death signal comes only for a parent that dies after this call; the getppid test covers
  // one that died between the fork and here.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(127);
  int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  // dup2 leaves close-on-exec off on the copies, so 0, 1 and 2 stay open in the new program while
  // the originals close.
  if (null_fd < 0 || ::dup2(null_fd, 0) < 0 || ::dup2(out_fd, 1) < 0 || ::dup2(err_fd, 2) < 0) {
    int error = errno;
    (void)!::write(report_fd, &error, sizeof error);
    ::_exit(127);
  }
  struct sigaction action {};
  for (int sig = 1; sig < NSIG; ++sig) {
    if (::sigaction(sig, nullptr, &action) != 0) continue;
    // Exec keeps ignored signals ignored, so SIGPIPE is put back to its default for the new
    // program. This program's handlers are reset before the mask is lifted, or a pending signal
    // could run one in the child.
    if (sig == SIGPIPE || (action.sa_handler != SIG_IGN && action.sa_handler != SIG_DFL)) {
      action.sa_handler = SIG_DFL;
      action.sa_flags = 0;
      ::sigaction(sig, &action, nullptr);
    }
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execve(program, args, environ);
  // execve returns only on failure. Its errno goes to the parent, which is waiting on this pipe in
  // spawn.
  int error = errno;
  (void)!::write(report_fd, &error, sizeof error);
  ::_exit(127);
}

// Children get their own process group, so a stop reaches whatever they started,
// read stdin from /dev/null and die with the thread that started them.
// `out_fd` and `err_fd` become the child's 1 and 2.
std::variant<int, ProcessError> spawn(const std::vector<std::string>& argv, int out_fd, int err_fd) {
  if (argv.empty() || argv.front().empty()) return ProcessError{"无法启动: 空命令"};
  auto resolved = resolve_program(argv.front());
  if (auto* e = std::get_if<ProcessError>(&resolved)) return *e;
  const std::string& program = std::get<std::string>(resolved);
  // Built before the fork because the child must not allocate. The pointers lead into argv, which
  // stays alive throughout, and execve needs the closing null.
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  // The child writes errno here when execve fails; when it succeeds, close-on-exec shuts the write
  // end and the parent reads end of file.
  auto report = make_pipe();
  if (auto* e = std::get_if<ProcessError>(&report)) return *e;
  auto& report_pipe = std::get<Pipe>(report);
  const pid_t parent = ::getpid();
  pid_t pid = -1;
  {
    SignalsBlocked blocked;
    pid = ::fork();
    if (pid == 0) exec_child(program.c_str(), args.data(), out_fd, err_fd, parent, report_pipe.write_end.get());
  }
  if (pid < 0) return ProcessError{"无法启动 " + argv.front() + ": " + errno_text(errno)};
  // Also set here, so the group exists before anyone may signal it.
  ::setpgid(pid, pid);
  // While the parent holds this end, the read below would never see end of file.
  report_pipe.write_end.reset();
  int child_error = 0;
  ssize_t got = -1;
  do {
    got = ::read(report_pipe.read_end.get(), &child_error, sizeof child_error);
  } while (got < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(sizeof child_error)) {
    (void)wait_for(pid);
    return ProcessError{"无法启动 " + argv.front() + ": " + errno_text(child_error)};
  }
  return static_cast<int>(pid);
}

// Ends a child that the caller gave up on: the whole group, at once, then reaps it.
void kill_and_reap(int pid) {
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
  (void)wait_for(pid);
}

// Whether a process other than a zombie is left in the group.
bool group_has_live_member(int group) {
  // Signal 0 only asks whether the group exists. Zombies count as members too, so a yes has to be
  // checked in /proc.
  if (::kill(-group, 0) != 0 && errno == ESRCH) return false;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return true;
  bool live = false;
  while (dirent* entry = ::readdir(proc)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
    std::string content;
    if (!std::getline(stat, content)) continue;
    // "pid (name) state ppid pgrp ...": the name may hold blanks and parentheses.
    auto close = content.rfind(')');
    if (close == std::string::npos) continue;
    // For "12 (a) b) S 1 12" the last parenthesis leaves " S 1 12": state S, parent 1, group 12.
    std::istringstream fields(content.substr(close + 1));
    char state = 0;
    int ppid = 0;
    int pgrp = 0;
    if (!(fields >> state >> ppid >> pgrp)) continue;
    if (pgrp == group && state != 'Z' && state != 'X') {
      live = true;
      break;
    }
  }
  ::closedir(proc);
  return live;
}

// Whether the child has ended, without reaping it (so its group id stays reserved).
bool has_ended(int pid) {
  siginfo_t info{};
  // WNOWAIT leaves the zombie in place. ECHILD counts as ended: no such child is left to wait for.
  if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return errno == ECHILD;
  // With WNOHANG a child that still runs gives success and leaves si_pid at 0.
  return info.si_pid == pid;
}

// Terminate, wait up to `grace` for the leader, kill the rest, reap the leader and
// wait (bounded) until no member of the group runs any more.
std::variant<int, ProcessError> stop_group(int pid, std::chrono::milliseconds grace) {
  using namespace std::chrono_literals;
  ::kill(-pid, SIGTERM);
  ::kill(-pid, SIGCONT);
  // The SIGCONT above wakes stopped members, so they can act on SIGTERM before the deadline.
  const auto deadline = std::chrono::steady_clock::now() + grace;
  while (!has_ended(pid) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  // The unreaped leader keeps the group id from being reused until here.
  ::kill(-pid, SIGKILL);
  auto status = wait_for(pid);
  const auto settle = std::chrono::steady_clock::now() + 5s;
  // SIGKILL takes effect with a delay, and a member may have forked meanwhile, so the kill is
  // repeated, for about 5 seconds at most.
  while (group_has_live_member(pid) && std::chrono::steady_clock::now() < settle) {
    ::kill(-pid, SIGKILL);
    std::this_thread::sleep_for(10ms);
  }
  return status;
}

}  // namespace

// Collects both outputs until they end, enough is satisfied, the limit passes or a stop is asked
// for; only the first two can give a CapturedRun. enough sees raw pieces of standard output as
// they were read, which may break anywhere, even inside a line, and it is not asked again once it
// has said yes.
std::variant<CapturedRun, ProcessError, Stopped> run_captured(const std::vector<std::string>& argv,
                                                              std::chrono::milliseconds limit,
                                                              unsigned /*creation_flags*/, const StopRequest* stop,
                                                              const std::function<bool(std::string_view)>& enough) {
  auto out_pipe = make_pipe();
  if (auto* e = std::get_if<ProcessError>(&out_pipe)) return *e;
  auto err_pipe = make_pipe();
  if (auto* e = std::get_if<ProcessError>(&err_pipe)) return *e;
  auto& out = std::get<Pipe>(out_pipe);
  auto& err = std::get<Pipe>(err_pipe);

  auto spawned = spawn(argv, out.write_end.get(), err.write_end.get());
  if (auto* e = std::get_if<ProcessError>(&spawned)) return *e;
  const int pid = std::get<int>(spawned);
  // The parent must not keep the write ends open, or the child's exit would not end the streams.
  out.write_end.reset();
  err.write_end.reset();

  CapturedRun run;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // poll skips negative descriptors, so a missing wake handle and a finished stream are simply
  // passed over.
  std::array<pollfd, 3> polled{pollfd{out.read_end.get(), POLLIN, 0}, pollfd{err.read_end.get(), POLLIN, 0},
                               pollfd{stop != nullptr ? static_cast<int>(stop->wake_handle()) : -1, POLLIN, 0}};
  // A probe prints a line or two; these bounds only matter for a runaway child.
  std::array<BoundedCapture, 2> sinks{BoundedCapture(8 << 20, 64 << 10), BoundedCapture(8 << 20, 64 << 10)};
  std::array<char, 65536> buffer;
  int open_streams = 2;
  while (open_streams > 0) {
    if (stop != nullptr && stop->requested()) {
      (void)stop_group(pid, kStopGrace);
      return Stopped{};
    }
    // Rounded down to whole milliseconds, so less than one left counts as over.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill_and_reap(pid);
      return ProcessError{"命令超过 " + std::to_string(limit.count() / 1000) + " 秒未结束，已终止: " + argv.front()};
    }
    // Without a wake descriptor a stop is noticed at the latest after this long.
    const int wait_ms = stop != nullptr && stop->wake_handle() < 0 ? 100 : static_cast<int>(left.count());
    int ready = ::poll(polled.data(), polled.size(), std::min(wait_ms, static_cast<int>(left.count())));
    if (ready < 0 && errno != EINTR) {
      int error = errno;
      kill_and_reap(pid);
      return ProcessError{"poll: " + errno_text(error)};
    }
    for (std::size_t i = 0; i < sinks.size(); ++i) {
      if (polled[i].fd < 0 || polled[i].revents == 0) continue;
      ssize_t got = ::read(polled[i].fd, buffer.data(), buffer.size());
      if (got > 0) {
        const std::string_view piece(buffer.data(), static_cast<std::size_t>(got));
        sinks[i].append(piece);
        if (i == 0 && enough && !run.ended_early && enough(piece)) run.ended_early = true;
      } else if (got == 0 || errno != EINTR) {
        // End of output or a read error; either way this stream is done.
        polled[i].fd = -1;
        --open_streams;
      }
    }
    if (run.ended_early) break;
  }
  // A child ended early is stopped with its group, so its exit status may be negative, such as -15
  // for SIGTERM.
  auto status = run.ended_early ? stop_group(pid, kStopGrace) : wait_for(pid);
  if (auto* e = std::get_if<ProcessError>(&status)) return *e;
  run.exit_status = std::get<int>(status);
  run.out = sinks[0].take();
  run.err = sinks[1].take();
  return run;
}

// Both outputs share one pipe, so on_output gets them mixed in the order they were written. A
// non-zero exit status is returned as a result, not as an error.
std::variant<int, ProcessError> run_streamed(const std::vector<std::string>& argv, std::chrono::milliseconds limit,
                                             unsigned /*creation_flags*/,
                                             const std::function<void(std::string_view)>& on_output) {
  auto made = make_pipe();
  if (auto* e = std::get_if<ProcessError>(&made)) return *e;
  auto& pipe = std::get<Pipe>(made);
  auto spawned = spawn(argv, pipe.write_end.get(), pipe.write_end.get());
  if (auto* e = std::get_if<ProcessError>(&spawned)) return *e;
  const int pid = std::get<int>(spawned);
  pipe.write_end.reset();

  const auto deadline = std::chrono::steady_clock::now() + limit;
  pollfd polled{pipe.read_end.get(), POLLIN, 0};
  std::array<char, 16384> buffer;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill_and_reap(pid);
      return ProcessError{"命令超过 " + std::to_string(limit.count() / 1000) + " 秒未结束，已终止: " + argv.front()};
    }
    int ready = ::poll(&polled, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) {
      int error = errno;
      kill_and_reap(pid);
      return ProcessError{"poll: " + errno_text(error)};
    }
    if (ready <= 0) continue;
    ssize_t got = ::read(polled.fd, buffer.data(), buffer.size());
    if (got > 0) {
      // The caller's exception passes through, but only after the child is killed and reaped.
      try {
        on_output(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
      } catch (...) {
        kill_and_reap(pid);
        throw;
      }
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  // A child may close its output and still linger; the limit holds until it has ended.
  for (;;) {
    int status = 0;
    int reaped = ::waitpid(pid, &status, WNOHANG);
    if (reaped == pid) return decode_status(status);
    if (reaped < 0 && errno != EINTR) return ProcessError{"waitpid: " + errno_text(errno)};
    if (std::chrono::steady_clock::now() >= deadline) {
      kill_and_reap(pid);
      return ProcessError{"命令超过 " + std::to_string(limit.count() / 1000) + " 秒未结束，已终止: " + argv.front()};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Owns the running child and the read end of its output; pid is -1 once the child has been waited
// for or stopped.
struct ChildProcess::Native {
  int pid = -1;
  Fd output;

  Native(int pid, Fd output) : pid(pid), output(std::move(output)) {}
  Native(const Native&) = delete;
  Native& operator=(const Native&) = delete;
  ~Native() {
    // Closed first, so that a member blocked on a full pipe fails its write and can end within the
    // grace time.
    output.reset();
    if (pid > 0) {
      try {
        (void)stop_group(std::exchange(pid, -1), kStopGrace);
      } catch (...) {
      }
    }
  }
};

std::variant<ChildProcess, ProcessError> ChildProcess::start_merged(const std::vector<std::string>& argv,
                                                                    unsigned /*creation_flags*/) {
  auto made = make_pipe();
  if (auto* e = std::get_if<ProcessError>(&made)) return *e;
  auto& pipe = std::get<Pipe>(made);
  auto spawned = spawn(argv, pipe.write_end.get(), pipe.write_end.get());
  if (auto* e = std::get_if<ProcessError>(&spawned)) return *e;
  const int pid = std::get<int>(spawned);
  pipe.write_end.reset();
  try {
    return ChildProcess(std::make_unique<Native>(pid, std::move(pipe.read_end)));
  } catch (...) {
    // When the allocation fails nothing owns the child yet, so it is ended here.
    kill_and_reap(pid);
    throw;
  }
}

ChildProcess::ChildProcess(std::unique_ptr<Native> native) : native_(std::move(native)) {}
ChildProcess::ChildProcess(ChildProcess&& other) noexcept = default;
ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept = default;
ChildProcess::~ChildProcess() = default;

int ChildProcess::process_group() const { return native_ ? native_->pid : -1; }

// 0 means end of output, or an object whose child was moved away; otherwise this blocks until
// something arrives.
std::variant<std::size_t, ProcessError> ChildProcess::read(std::span<char> buffer) {
  if (!native_ || native_->output.get() < 0) return std::size_t{0};
  for (;;) {
    ssize_t got = ::read(native_->output.get(), buffer.data(), buffer.size());
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return ProcessError{"read: " + errno_text(errno)};
  }
}

std::variant<std::size_t, ProcessError, Stopped> ChildProcess::read(std::span<char> buffer, const StopRequest& stop) {
  if (!native_ || native_->output.get() < 0) return std::size_t{0};
  std::array<pollfd, 2> polled{pollfd{native_->output.get(), POLLIN, 0},
                               pollfd{static_cast<int>(stop.wake_handle()), POLLIN, 0}};
  for (;;) {
    // Checked before polling, so a stop wins over output that is already waiting.
    if (stop.requested()) return Stopped{};
    // Without a wake descriptor a stop is noticed at the latest after this long.
    int ready = ::poll(polled.data(), polled.size(), stop.wake_handle() < 0 ? 100 : -1);
    if (ready < 0 && errno != EINTR) return ProcessError{"poll: " + errno_text(errno)};
    if (ready > 0 && polled[0].revents != 0) {
      auto got = read(buffer);
      if (auto* error = std::get_if<ProcessError>(&got)) return *error;
      return std::get<std::size_t>(got);
    }
  }
}

// Does not wait for output. 0 may mean nothing yet, end of output or an error; the caller cannot
// tell which.
std::size_t ChildProcess::read_available(std::span<char> buffer) {
  if (!native_ || native_->output.get() < 0) return 0;
  pollfd polled{native_->output.get(), POLLIN, 0};
  if (::poll(&polled, 1, 0) <= 0) return 0;
  ssize_t got = ::read(native_->output.get(), buffer.data(), buffer.size());
  return got > 0 ? static_cast<std::size_t>(got) : 0;
}

// Has no time limit. Read the output to its end first, since a child facing a full pipe would not
// finish.
std::variant<int, ProcessError> ChildProcess::wait() {
  if (!native_ || native_->pid <= 0) return ProcessError{"wait: no child"};
  // Forgotten before waiting, so neither the destructor nor a later stop can signal a pid the
  // system may have given away.
  return wait_for(std::exchange(native_->pid, -1));
}

std::variant<int, ProcessError> ChildProcess::stop(std::chrono::milliseconds grace) {
  if (!native_ || native_->pid <= 0) return ProcessError{"stop: no child"};
  return stop_group(std::exchange(native_->pid, -1), grace);
}

// When eventfd fails, wake_ is -1 and the polling loops fall back to looking every 100 ms.
StopRequest::StopRequest() : wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

StopRequest::~StopRequest() {
  if (wake_ >= 0) ::close(static_cast<int>(wake_));
}

void StopRequest::request() noexcept {
  // Set before the write, so whoever the descriptor wakes finds the flag set.
  requested_.store(true, std::memory_order_release);
  if (wake_ >= 0) {
    // An eventfd takes 8-byte numbers. The polling loops do not read it back, so it stays readable
    // and wakes later polls too.
    std::uint64_t one = 1;
    (void)!::write(static_cast<int>(wake_), &one, sizeof one);
  }
}

}  // namespace velmo::platform
