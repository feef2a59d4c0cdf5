#pragma once
// A store operation run in a child process that kills itself outright (SIGKILL) when
// the store reports its step number N, as a crash or a power cut would end it there.
// POSIX only (fork); call from a test's single thread.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/copy_replacement.hpp"

namespace velmo::testing {

struct StepKill {
  std::string step;       // where the child was killed; empty when it ran to its end
  bool finished = false;  // ended by itself, with `work` answering true
};

// Runs `work` with a hook that kills the child at its `n`th step (from 1).
inline StepKill kill_at_step(int n, const std::function<bool(const StoreStepHook&)>& work) {
  int told[2];
  if (::pipe(told) != 0) {
    ADD_FAILURE() << "pipe failed";
    return {};
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(told[0]);
    int reached = 0;
    const StoreStepHook hook = [&](std::string_view step) {
      if (++reached != n) return;
      if (::write(told[1], step.data(), step.size()) != static_cast<ssize_t>(step.size())) ::_exit(3);
      ::raise(SIGKILL);
    };
    ::_exit(work(hook) ? 0 : 1);
  }
  ::close(told[1]);
  if (child < 0) {
    ::close(told[0]);
    ADD_FAILURE() << "fork failed";
    return {};
  }
  StepKill result;
  char buffer[64];
  for (ssize_t got; (got = ::read(told[0], buffer, sizeof buffer)) > 0;) result.step.append(buffer, got);
  ::close(told[0]);
  int status = 0;
  if (::waitpid(child, &status, 0) != child) {
    ADD_FAILURE() << "the child was not reaped";
    return {};
  }
  const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  result.finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (killed == result.step.empty()) ADD_FAILURE() << "killed by a signal at no step, or told a step and lived on";
  return result;
}

// Whether the run killed at step `n` (from 1) of `steps` stopped there, or, past the
// last step, ran to its end; a whole run leaves nothing aside in `root` to settle.
inline void expect_killed_at(const StepKill& run, const std::vector<std::string>& steps, std::size_t n,
                             const std::filesystem::path& root) {
  if (n <= steps.size())
    EXPECT_EQ(run.step, steps[n - 1]);
  else
    EXPECT_TRUE(run.finished);
  if (run.finished) {
    EXPECT_FALSE(std::filesystem::exists(root / "replaced"));
  }
}

}  // namespace velmo::testing
