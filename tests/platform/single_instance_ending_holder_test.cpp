// A program that is ending still holds its name for a moment: a start in that moment
// must not take it for a running program and leave.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <random>
#include <string>
#include <thread>

#include "platform/instance_name.hpp"
#include "platform/single_instance.hpp"

namespace velmo::platform {
namespace {

using namespace std::chrono_literals;

TEST(SingleInstanceEndingHolder, AHolderThatClosesWithoutTakingTheRequestIsNotRunning) {
  const std::string key = "/tmp/velmo-ending-holder-test/" + std::to_string(std::random_device{}()) + "/history.json";
  // The holder as an ending program leaves it: listening, never accepting, then closed.
  const std::string name = instance_name(key);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  const int holder = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::bind(holder, reinterpret_cast<const sockaddr*>(&address), length), 0);
  ASSERT_EQ(::listen(holder, 8), 0);
  std::thread ending([holder] {
    std::this_thread::sleep_for(300ms);
    ::close(holder);
  });

  const InstanceRole role = claim_single_instance(key, [] {});
  ending.join();
  EXPECT_EQ(role, InstanceRole::first);
  // This start now holds the name itself.
  EXPECT_EQ(claim_single_instance(key, [] {}), InstanceRole::already_running);
}

}  // namespace
}  // namespace velmo::platform
