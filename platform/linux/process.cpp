#include "platform/process.hpp"

#include "platform/bounded_capture.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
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
  if (::pipe2(fds, O_CLOEXEC) != 0) return ProcessError{"pipe: " + errno_text(errno)};
  return Pipe{Fd(fds[0]), Fd(fds[1])};
}

int decode_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return -WTERMSIG(status);
  return -1;
}

std::variant<int, ProcessError> wait_for(int pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return ProcessError{"waitpid: " + errno_text(errno)};
  }
  return decode_status(status);
}

// Children get their own process group, so a kill reaches whatever they started,
// and read stdin from /dev/null. `out_fd` and `err_fd` become the child's 1 and 2.
std::variant<int, ProcessError> spawn(const std::vector<std::string>& argv, int out_fd, int err_fd) {
  if (argv.empty() || argv.front().empty()) return ProcessError{"无法启动: 空命令"};
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  pid_t pid = -1;
  int error = ::posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) return ProcessError{"无法启动 " + argv.front() + ": " + errno_text(error)};
  return static_cast<int>(pid);
}

// Ends a child that the caller gave up on: the whole group, at once, then reaps it.
void kill_and_reap(int pid) {
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
  (void)wait_for(pid);
}

}  // namespace

std::variant<CapturedRun, ProcessError> run_captured(const std::vector<std::string>& argv,
                                                     std::chrono::milliseconds limit, unsigned /*creation_flags*/) {
  auto out_pipe = make_pipe();
  if (auto* e = std::get_if<ProcessError>(&out_pipe)) return *e;
  auto err_pipe = make_pipe();
  if (auto* e = std::get_if<ProcessError>(&err_pipe)) return *e;
  auto& out = std::get<Pipe>(out_pipe);
  auto& err = std::get<Pipe>(err_pipe);

  auto spawned = spawn(argv, out.write_end.get(), err.write_end.get());
  if (auto* e = std::get_if<ProcessError>(&spawned)) return *e;
  const int pid = std::get<int>(spawned);
  out.write_end.reset();
  err.write_end.reset();

  CapturedRun run;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::array<pollfd, 2> polled{pollfd{out.read_end.get(), POLLIN, 0}, pollfd{err.read_end.get(), POLLIN, 0}};
  // A probe prints a line or two; these bounds only matter for a runaway child.
  std::array<BoundedCapture, 2> sinks{BoundedCapture(8 << 20, 64 << 10), BoundedCapture(8 << 20, 64 << 10)};
  std::array<char, 65536> buffer;
  int open_streams = 2;
  while (open_streams > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill_and_reap(pid);
      return ProcessError{"命令超过 " + std::to_string(limit.count() / 1000) + " 秒未结束，已终止: " + argv.front()};
    }
    int ready = ::poll(polled.data(), polled.size(), static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) {
      int error = errno;
      kill_and_reap(pid);
      return ProcessError{"poll: " + errno_text(error)};
    }
    for (std::size_t i = 0; i < polled.size(); ++i) {
      if (polled[i].fd < 0 || polled[i].revents == 0) continue;
      ssize_t got = ::read(polled[i].fd, buffer.data(), buffer.size());
      if (got > 0) {
        sinks[i].append(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
      } else if (got == 0 || errno != EINTR) {
        polled[i].fd = -1;
        --open_streams;
      }
    }
  }
  auto status = wait_for(pid);
  if (auto* e = std::get_if<ProcessError>(&status)) return *e;
  run.exit_status = std::get<int>(status);
  run.out = sinks[0].take();
  run.err = sinks[1].take();
  return run;
}

// Dropping a child that was not waited for leaves it running; a waiter keeps it from
// lingering as a zombie.
struct ChildProcess::Native {
  int pid = -1;
  int output_fd = -1;

  Native(int pid, int output_fd) : pid(pid), output_fd(output_fd) {}
  Native(const Native&) = delete;
  Native& operator=(const Native&) = delete;
  ~Native() {
    if (output_fd >= 0) ::close(output_fd);
    if (pid <= 0) return;
    try {
      std::thread([pid = pid] { (void)wait_for(pid); }).detach();
    } catch (...) {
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
  return ChildProcess(std::make_unique<Native>(std::get<int>(spawned), pipe.read_end.release()));
}

ChildProcess::ChildProcess(std::unique_ptr<Native> native) : native_(std::move(native)) {}
ChildProcess::ChildProcess(ChildProcess&& other) noexcept = default;
ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept = default;
ChildProcess::~ChildProcess() = default;

std::variant<std::size_t, ProcessError> ChildProcess::read(std::span<char> buffer) {
  if (!native_ || native_->output_fd < 0) return std::size_t{0};
  for (;;) {
    ssize_t got = ::read(native_->output_fd, buffer.data(), buffer.size());
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return ProcessError{"read: " + errno_text(errno)};
  }
}

std::variant<int, ProcessError> ChildProcess::wait() {
  if (!native_ || native_->pid <= 0) return ProcessError{"wait: no child"};
  return wait_for(std::exchange(native_->pid, -1));
}

}  // namespace velmo::platform
