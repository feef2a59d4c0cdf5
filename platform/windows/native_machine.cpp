#include "platform/windows/native_machine.hpp"

#include <windows.h>

#include <cstring>

namespace velmo::platform::windows {

bool native_machine_is_arm64() {
  USHORT process = 0, native = 0;
  using IsWow64Process2Function = BOOL(WINAPI*)(HANDLE, USHORT*, USHORT*);
  // Systems before Windows 10 1709 lack the function and run on x64 or x86 only.
  HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
  const auto address = kernel != nullptr ? ::GetProcAddress(kernel, "IsWow64Process2") : nullptr;
  if (address == nullptr) return false;
  IsWow64Process2Function is_wow64 = nullptr;
  std::memcpy(&is_wow64, &address, sizeof(address));
  if (!is_wow64(::GetCurrentProcess(), &process, &native)) return false;
  return native == IMAGE_FILE_MACHINE_ARM64;
}

}  // namespace velmo::platform::windows
