#pragma once
// The processor the system itself runs on, whatever this x64 program is emulated as.
// Any thread.

namespace velmo::platform::windows {

bool native_machine_is_arm64();

}  // namespace velmo::platform::windows
