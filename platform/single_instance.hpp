#pragma once
// One running program per data folder: a later start with the same key (the
// history file's path) asks the running one to show itself and leaves.

#include <functional>
#include <string>

namespace velmo::platform {

enum class InstanceRole {
  first,            // no other program holds the key: this one runs
  already_running,  // another holds it and has been asked to come to the front
};

// Main thread, once, before the window exists. When this process is the first,
// `on_present` is called on a thread of its own each time a later start asks,
// for as long as the process lives. When the check itself fails (no socket),
// the answer is `first`: running twice is better than not at all.
InstanceRole claim_single_instance(const std::string& key, std::function<void()> on_present);

}  // namespace velmo::platform
