#pragma once
// Where the Linux single-instance service listens for a key.

#include <sys/socket.h>
#include <sys/un.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "platform/instance_name.hpp"

namespace velmo::platform {

struct InstanceSocketAddress {
  sockaddr_un address{};
  socklen_t length = 0;

  const sockaddr* data() const { return reinterpret_cast<const sockaddr*>(&address); }
};

// An abstract socket name: it needs no file and vanishes with the process that holds it.
inline InstanceSocketAddress instance_socket_address(const std::string& key) {
  InstanceSocketAddress result;
  result.address.sun_family = AF_UNIX;
  const std::string name = instance_name(key);
  std::memcpy(result.address.sun_path + 1, name.data(), name.size());
  result.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  return result;
}

}  // namespace velmo::platform
