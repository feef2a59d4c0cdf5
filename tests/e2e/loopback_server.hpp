#pragma once
// The loopback media server (media_server.py) as a test sees it: started with the
// folder to serve and its options, stopped and reaped when the object goes away.
// The server also ends by itself when this process dies (its stdin closes) and
// after its own lifetime. Used from the test's thread.

#include <string>
#include <string_view>
#include <vector>

namespace velmo::e2e {

class LoopbackServer {
 public:
  // A Python script that prints its port as its first line and ends when its stdin closes.
  struct Script {
    std::string path;
    std::vector<std::string> arguments;
  };

  // Throws std::runtime_error when the server cannot be started or names no port
  // within a few seconds.
  LoopbackServer(const std::string& root, const std::vector<std::string>& options);
  explicit LoopbackServer(const Script& script);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int port() const { return port_; }
  // http://127.0.0.1:<port>/ followed by `file`, percent-encoded byte by byte.
  std::string url(std::string_view file) const;

 private:
  void stop() noexcept;

  int pid_ = -1;
  int stdin_fd_ = -1;
  int port_ = 0;
};

// The server's script, its Python and the folder of media the tests share.
std::string python_program();
std::string media_server_script();
std::string make_media_script();
std::string shared_media_folder();

}  // namespace velmo::e2e
