#include "platform/single_instance.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/linux/instance_socket.hpp"

namespace velmo::platform {
namespace {

constexpr char kPresent[] = "present\n";
constexpr int kAttempts = 5;
constexpr int kAnswerWaitMs = 10000;

class Socket {
 public:
  Socket() : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

void serve_presents(int listener, const std::function<void()>& on_present) {
  for (;;) {
    Socket client(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
    if (client.fd() < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    char request[sizeof kPresent] = {};
    ssize_t got = 0;
    do {
      got = ::recv(client.fd(), request, sizeof request - 1, 0);
    } while (got < 0 && errno == EINTR);
    if (got > 0 && std::strcmp(request, kPresent) == 0) on_present();
  }
}

// A running holder reads the request and hangs up. One that is ending may still queue the
// connection, but drops it unread once its socket closes: the connection is then reset, and
// the name is about to be free. A holder too slow to do either is taken as running.
bool ask_running_one(const InstanceSocketAddress& address) {
  Socket client;
  if (client.fd() < 0 || ::connect(client.fd(), address.data(), address.length) != 0) return false;
  const std::size_t size = sizeof kPresent - 1;
  if (::send(client.fd(), kPresent, size, MSG_NOSIGNAL) != static_cast<ssize_t>(size)) return false;
  pollfd polled{client.fd(), POLLIN, 0};
  int ready = 0;
  do {
    ready = ::poll(&polled, 1, kAnswerWaitMs);
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0) return true;
  char answer = 0;
  ssize_t got = 0;
  do {
    got = ::recv(client.fd(), &answer, 1, 0);
  } while (got < 0 && errno == EINTR);
  return !(got < 0 && errno == ECONNRESET);
}

}  // namespace

InstanceRole claim_single_instance(const std::string& key, std::function<void()> on_present) {
  const InstanceSocketAddress address = instance_socket_address(key);
  // A holder that is just ending refuses or resets the connection before its name is free: try again shortly.
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    Socket listener;
    if (listener.fd() < 0) return InstanceRole::first;
    if (::bind(listener.fd(), address.data(), address.length) == 0) {
      if (::listen(listener.fd(), 8) != 0) return InstanceRole::first;
      try {
        std::thread([fd = listener.release(), on_present = std::move(on_present)] {
          serve_presents(fd, on_present);
          ::close(fd);
        }).detach();
      } catch (const std::system_error&) {
        // Without the listening thread later starts wait on the backlog; this one still runs.
      }
      return InstanceRole::first;
    }
    if (errno != EADDRINUSE) return InstanceRole::first;
    if (ask_running_one(address)) return InstanceRole::already_running;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return InstanceRole::first;
}

}  // namespace velmo::platform
