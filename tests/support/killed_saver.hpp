#pragma once
// A child process that saves a file over and over, killed at a random moment: what
// a save cut off anywhere leaves behind. POSIX only (fork).

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <random>
#include <thread>

namespace velmo::testing {

// Kill moments spread over about two cycles of a child that alternates two saves,
// counted from when the child runs: fork itself can take longer than a save.
class KillMoments {
 public:
  // `save` is timed three times, which also leaves its file in place.
  explicit KillMoments(const std::function<void()>& save) {
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i) save();
    one_save_ = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started) / 3;
    delay_us_ = std::uniform_int_distribution<long>(0, 4 * one_save_.count() + 500);
  }

  std::chrono::microseconds next() { return std::chrono::microseconds(delay_us_(random_)); }
  std::chrono::microseconds one_save() const { return one_save_; }

 private:
  std::chrono::microseconds one_save_{};
  std::mt19937 random_{std::random_device{}()};
  std::uniform_int_distribution<long> delay_us_;
};

// Forks a child that runs `cycle` until it is killed, kills it `delay` after it has
// started running, and reaps it. Answers the child's pid, or -1 (with a failure
// recorded) when there was no child or it never ran.
inline pid_t kill_saver_after(const std::function<void()>& cycle, std::chrono::microseconds delay) {
  int running[2];
  if (::pipe(running) != 0) {
    ADD_FAILURE() << "pipe failed";
    return -1;
  }
  const pid_t saver = ::fork();
  if (saver == 0) {
    ::close(running[0]);
    if (::write(running[1], "r", 1) != 1) ::_exit(1);
    for (;;) cycle();
  }
  ::close(running[1]);
  if (saver < 0) {
    ::close(running[0]);
    ADD_FAILURE() << "fork failed";
    return -1;
  }
  char ready = 0;
  const bool child_ran = ::read(running[0], &ready, 1) == 1;
  ::close(running[0]);
  if (child_ran) std::this_thread::sleep_for(delay);
  ::kill(saver, SIGKILL);
  const bool reaped = ::waitpid(saver, nullptr, 0) == saver;
  if (!child_ran || !reaped) {
    ADD_FAILURE() << "the saver " << (child_ran ? "was not reaped" : "never ran");
    return -1;
  }
  return saver;
}

}  // namespace velmo::testing
