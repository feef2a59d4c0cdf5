// A program that is ending still holds its name for a moment: a start in that moment
// must not take it for a running program and leave.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "platform/linux/instance_socket.hpp"
#include "platform/single_instance.hpp"

namespace velmo::platform {
namespace {

using namespace std::chrono_literals;

TEST(SingleInstanceEndingHolder, AHolderThatClosesWithoutTakingTheRequestIsNotRunning) {
  const std::string key = "/tmp/velmo-ending-holder-test/" + std::to_string(std::random_device{}()) + "/history.json";
  // The holder as an ending program leaves it: listening, never accepting, then closed.
  const InstanceSocketAddress address = instance_socket_address(key);
  const int holder = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::bind(holder, address.data(), address.length), 0);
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
