/*
 * Starts a Python server script as a child process and builds the URLs under which tests reach it
 * on 127.0.0.1. The constructor connects two pipes to the child, reads the port from the first
 * line it prints and keeps the write end of its stdin open. stop() kills and reaps the child, and
 * the destructor calls it.
 */
#include "loopback_server.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

// POSIX leaves this declaration to the program. Passing it on gives the server the test's own
// environment.
extern char** environ;

namespace velmo::e2e {
namespace {

// Covers the whole first line, not each read: the time left is worked out again on every round.
constexpr auto kPortWait = std::chrono::seconds(30);

std::runtime_error failure(const std::string& what) {
  return std::runtime_error("loopback server: " + what + ": " + std::strerror(errno));
}

// Reads the first line the server prints, within the wait; empty text on failure.
std::string read_first_line(int fd) {
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + kPortWait;
  while (line.find('\n') == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return {};
    pollfd polled{fd, POLLIN, 0};
    int ready = ::poll(&polled, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return {};
    // A line may arrive in several pieces, which are joined until a newline shows up. Whatever
    // follows the newline is dropped.
    char buffer[64];
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return {};
    line.append(buffer, static_cast<std::size_t>(got));
  }
  return line.substr(0, line.find('\n'));
}

}  // namespace

std::string python_program() { return VELMO_E2E_PYTHON; }
// The macro must be a string literal, as the compiler joins it with the file name.
std::string media_server_script() { return VELMO_E2E_SOURCE_DIR "/media_server.py"; }
std::string make_media_script() { return VELMO_E2E_SOURCE_DIR "/make_media.py"; }
std::string shared_media_folder() { return VELMO_E2E_MEDIA_DIR; }

LoopbackServer::LoopbackServer(const std::string& root, const std::vector<std::string>& options)
    : LoopbackServer(Script{media_server_script(), [&] {
                              // Built in place by a lambda called at once, because the delegated
                              // constructor needs the finished list.
                              std::vector<std::string> arguments{"--root", root};
                              arguments.insert(arguments.end(), options.begin(), options.end());
                              return arguments;
                            }()}) {}

LoopbackServer::LoopbackServer(const Script& script) {
  std::vector<std::string> argv{python_program(), script.path, "--exit-on-stdin-eof"};
  argv.insert(argv.end(), script.arguments.begin(), script.arguments.end());
  std::vector<char*> args;
  // These pointers lead into the strings of argv, which must not change until the spawn is done.
  for (auto& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);

  int to_server[2];
  int from_server[2];
  // Close-on-exec keeps the child from inheriting the write end of its own stdin, which would hide
  // the end of file from it. The dup2 actions below make descriptors 0 and 1 without that flag.
  if (::pipe2(to_server, O_CLOEXEC) != 0) throw failure("pipe");
  if (::pipe2(from_server, O_CLOEXEC) != 0) {
    ::close(to_server[0]);
    ::close(to_server[1]);
    throw failure("pipe");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to_server[0], 0);
  posix_spawn_file_actions_adddup2(&actions, from_server[1], 1);
  pid_t pid = -1;
  int error = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(to_server[0]);
  ::close(from_server[1]);
  stdin_fd_ = to_server[1];
  if (error != 0) {
    ::close(from_server[0]);
    // posix_spawn returns its error instead of setting errno, which failure() reads.
    errno = error;
    throw failure("cannot start " + argv[0]);
  }
  pid_ = pid;

  std::string line = read_first_line(from_server[0]);
  ::close(from_server[0]);
  try {
    port_ = std::stoi(line);
  } catch (const std::exception&) {
    // A constructor that throws gets no destructor call, so the child has to be ended here. An
    // empty line, from a timeout or an early exit, lands here too, since stoi rejects it.
    stop();
    throw std::runtime_error("loopback server named no port, it said: \"" + line + "\"");
  }
}

LoopbackServer::~LoopbackServer() { stop(); }

void LoopbackServer::stop() noexcept {
  // The check matters because kill with -1 would signal every process it may. Resetting pid_ and
  // stdin_fd_ makes a second call harmless.
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }
  if (stdin_fd_ >= 0) ::close(stdin_fd_);
  stdin_fd_ = -1;
}

std::string LoopbackServer::url(std::string_view file) const {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "http://127.0.0.1:" + std::to_string(port_) + "/";
  // Unsigned, so bytes of UTF-8 names above 0x7F give table indexes from 0 to 15. A space, 0x20,
  // becomes "%20". A "%" is encoded as well, so pass names that are not yet encoded.
  for (unsigned char c : file) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '.' ||
                 c == '-' || c == '_' || c == '~';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

}  // namespace velmo::e2e
