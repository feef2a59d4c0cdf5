#include "platform/single_instance.hpp"

#include <windows.h>

#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/instance_name.hpp"
#include "platform/windows/handle.hpp"

namespace velmo::platform {
namespace {

// A named event of this user's session: it needs no file and vanishes with the last
// process that holds it.
std::wstring event_name(const std::string& key) {
  const std::string name = "Local\\" + instance_name(key);
  return std::wstring(name.begin(), name.end());
}

}  // namespace

// The first program creates the event and waits on it; a later one finds it existing
// and sets it. A holder that is just ending is taken as running.
InstanceRole claim_single_instance(const std::string& key, std::function<void()> on_present) {
  windows::Handle present(::CreateEventW(nullptr, FALSE, FALSE, event_name(key).c_str()));
  if (!present) return InstanceRole::first;
  if (::GetLastError() == ERROR_ALREADY_EXISTS) {
    ::SetEvent(present.get());
    return InstanceRole::already_running;
  }
  try {
    std::thread([present = std::move(present), on_present = std::move(on_present)] {
      while (::WaitForSingleObject(present.get(), INFINITE) == WAIT_OBJECT_0) on_present();
    }).detach();
  } catch (const std::system_error&) {
    // Without the waiting thread the event closes again: a later start then runs as well.
  }
  return InstanceRole::first;
}

}  // namespace velmo::platform
