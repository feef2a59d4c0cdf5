#include "xvfb_display.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

namespace velmo::testing {
namespace {

// The descriptor number Xvfb writes its display number to, once it is ready.
constexpr int kReadyFd = 3;

void stop_and_reap(int pid) {
  ::kill(pid, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

// Reads what Xvfb writes to the ready pipe until the line ends, it closes, or time runs out.
std::string read_ready_line(int fd, std::chrono::milliseconds limit) {
  std::string text;
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (text.find('\n') == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd wait{fd, POLLIN, 0};
    if (::poll(&wait, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[64];
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text;
}

}  // namespace

XvfbDisplay::XvfbDisplay() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  std::vector<std::string> args = {
      "Xvfb", "-displayfd", std::to_string(kReadyFd), "-nolisten", "tcp", "-screen", "0", "1280x800x24", "-noreset"};
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t parent = ::getpid();
  pid_ = ::fork();
  if (pid_ == 0) {
    // The server must not outlive a test process that is killed (a ctest time-out).
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(127);
    // The copy made by dup2 stays open across exec, unlike the pipe's own descriptor.
    int ready = fds[1] == kReadyFd ? ::fcntl(kReadyFd, F_SETFD, 0) : ::dup2(fds[1], kReadyFd);
    if (ready < 0) ::_exit(127);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int fork_error = errno;
  ::close(fds[1]);
  if (pid_ < 0) {
    ::close(fds[0]);
    throw std::runtime_error(std::string("cannot start Xvfb: ") + std::strerror(fork_error));
  }
  std::string line = read_ready_line(fds[0], std::chrono::seconds(10));
  ::close(fds[0]);
  auto end = line.find('\n');
  if (end == std::string::npos || end == 0) {
    stop_and_reap(pid_);
    throw std::runtime_error("Xvfb did not come up (is it installed?)");
  }
  name_ = ":" + line.substr(0, end);
}

XvfbDisplay::~XvfbDisplay() { stop_and_reap(pid_); }

}  // namespace velmo::testing
