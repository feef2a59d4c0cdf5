#pragma once
// A stand-in window for tests: records every script it is asked to run.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "shell/script_target.hpp"

namespace velmo::testing {

class RecordingTarget final : public ScriptTarget {
 public:
  void run_script(std::string script) override {
    std::lock_guard lock(mutex_);
    scripts_.push_back(std::move(script));
    changed_.notify_all();
  }

  std::vector<std::string> scripts() const {
    std::lock_guard lock(mutex_);
    return scripts_;
  }

  // Waits until `done(scripts)` holds or the timeout passes; returns whether it held.
  bool wait_until(const std::function<bool(const std::vector<std::string>&)>& done, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return done(scripts_); });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> scripts_;
};

}  // namespace velmo::testing
