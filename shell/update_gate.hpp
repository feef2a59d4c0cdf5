#pragma once
// Keeps yt-dlp's self-update and the downloads apart: the update replaces the very
// program the downloads run. An update starts only while no download runs; no
// download starts while it runs. Any thread.

#include <cstddef>
#include <mutex>

namespace velmo {

class UpdateGate {
 public:
  enum class UpdateStart { started, downloads_running, already_updating };

  bool try_start_download() {
    std::lock_guard lock(mutex_);
    if (updating_) return false;
    ++downloads_;
    return true;
  }
  void download_ended() {
    std::lock_guard lock(mutex_);
    --downloads_;
  }
  UpdateStart try_start_update() {
    std::lock_guard lock(mutex_);
    if (updating_) return UpdateStart::already_updating;
    if (downloads_ > 0) return UpdateStart::downloads_running;
    updating_ = true;
    return UpdateStart::started;
  }
  void update_ended() {
    std::lock_guard lock(mutex_);
    updating_ = false;
  }

 private:
  mutable std::mutex mutex_;
  std::size_t downloads_ = 0;
  bool updating_ = false;
};

}  // namespace velmo
