/*
 * Claims keys repeatedly within one process and checks the role returned and whose callback runs.
 * A further claim of a held key is told already_running and makes the first claimant's callback
 * run, while different keys leave each other alone. The callbacks count into atomics that the
 * tests poll, as a call may come after the claim has returned.
 */
#include "platform/single_instance.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>

namespace velmo::platform {
namespace {

using namespace std::chrono_literals;

// A key of this test run alone, so parallel runs of the suite do not meet.
std::string unique_key(const std::string& name) {
  // Static, so the random part is drawn once and the same name gives the same key throughout the
  // run.
  static const std::string run = std::to_string(std::random_device{}()) + "-" + std::to_string(std::random_device{}());
  return "/tmp/velmo-single-instance-test/" + run + "/" + name + "/history.json";
}

bool wait_for(const std::atomic<int>& value, int expected) {
  for (auto waited = 0ms; waited < 5s; waited += 10ms) {
    if (value.load() == expected) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

TEST(SingleInstance, ALaterClaimOfTheSameKeyAsksTheFirstToPresentItself) {
  std::atomic<int> first_asked{0};
  std::atomic<int> later_asked{0};
  const std::string key = unique_key("same");
  ASSERT_EQ(claim_single_instance(key, [&] { ++first_asked; }), InstanceRole::first);
  EXPECT_EQ(claim_single_instance(key, [&] { ++later_asked; }), InstanceRole::already_running);
  EXPECT_TRUE(wait_for(first_asked, 1));
  EXPECT_EQ(claim_single_instance(key, [&] { ++later_asked; }), InstanceRole::already_running);
  EXPECT_TRUE(wait_for(first_asked, 2));
  EXPECT_EQ(later_asked.load(), 0);
}

TEST(SingleInstance, AnotherKeyRunsOnItsOwn) {
  std::atomic<int> asked{0};
  ASSERT_EQ(claim_single_instance(unique_key("one"), [&] { ++asked; }), InstanceRole::first);
  EXPECT_EQ(claim_single_instance(unique_key("two"), [&] { ++asked; }), InstanceRole::first);
  // Leaves time for a request sent by mistake to arrive before the count is checked.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(asked.load(), 0);
}

}  // namespace
}  // namespace velmo::platform
