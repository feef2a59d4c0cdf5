/*
 * Starts a Python script as a child process and reads its merged output until a complete line of
 * digits gives the port. A timer thread bounds that wait by asking the read to stop, and is joined
 * before the result is returned. Everything read is kept, so a failed start can quote it.
 */
#include "support/script_server.hpp"

#include <array>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace velmo::testing {
namespace {

constexpr auto kPortWait = std::chrono::seconds(30);

bool all_digits(const std::string& line) {
  return !line.empty() && line.find_first_not_of("0123456789") == std::string::npos;
}

// Reads the child's output until a line of digits; everything said before it is kept
// for the error.
std::optional<int> read_port(platform::ChildProcess& child, std::string& said) {
  platform::StopRequest give_up;
  std::mutex mutex;
  std::condition_variable woken;
  bool done = false;
  std::thread timer([&] {
    std::unique_lock lock(mutex);
    if (!woken.wait_for(lock, kPortWait, [&] { return done; })) give_up.request();
  });
  std::optional<int> port;
  std::array<char, 256> buffer{};
  while (!port) {
    auto got = child.read(buffer, give_up);
    const auto* count = std::get_if<std::size_t>(&got);
    if (count == nullptr || *count == 0) break;
    said.append(buffer.data(), *count);
    // Scans from the beginning each time, because a line may arrive in pieces: "543" then "21\n"
    // is passed over at first and gives 54321 once its newline is there.
    for (std::size_t start = 0, end; (end = said.find('\n', start)) != std::string::npos; start = end + 1) {
      std::string line = said.substr(start, end - start);
      // Five digits at most keep stoi within int.
      if (all_digits(line) && line.size() <= 5) {
        port = std::stoi(line);
        break;
      }
    }
  }
  {
    // Set under the lock, so the timer can't miss it between testing done and going to sleep.
    std::lock_guard lock(mutex);
    done = true;
  }
  woken.notify_one();
  timer.join();
  return port;
}

}  // namespace

std::string test_python() { return VELMO_TEST_PYTHON; }
std::string support_script(const std::string& name) { return VELMO_TEST_SUPPORT_DIR "/" + name; }

ScriptServer::ScriptServer(const std::string& script, const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{test_python(), script};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  auto started = platform::ChildProcess::start_merged(argv, 0);
  if (auto* error = std::get_if<platform::ProcessError>(&started)) {
    throw std::runtime_error("cannot start " + script + ": " + error->message);
  }
  child_.emplace(std::move(std::get<platform::ChildProcess>(started)));
  std::string said;
  auto port = read_port(*child_, said);
  // A throw here still destroys child_, which is already a complete member.
  if (!port) throw std::runtime_error(script + " named no port; it said: " + said);
  port_ = *port;
}

}  // namespace velmo::testing
