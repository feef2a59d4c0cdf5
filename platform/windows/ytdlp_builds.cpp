/*
 * Describes the running Windows system in yt-dlp's terms and flushes unpacked files to disk. The
 * asset and variant follow the native processor, while the system description joins the version
 * ntdll reports with a Python-style release name. The flush walks a folder tree and gives up at
 * the first file it cannot open or flush.
 */
#include "platform/ytdlp_builds.hpp"

#include <windows.h>

#include <cstring>
#include <optional>
#include <string>

#include "platform/windows/handle.hpp"
#include "platform/windows/native_machine.hpp"

namespace velmo::platform {
namespace {

// GetVersionEx answers as the program's manifest allows; ntdll tells the truth.
using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOEXW*);

// Looks the function up in the ntdll already loaded in the process. GetModuleHandleW takes no
// reference, so there is nothing to release. A failed lookup or call yields nothing.
std::optional<OSVERSIONINFOEXW> real_version() {
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  if (ntdll == nullptr) return std::nullopt;
  const auto address = ::GetProcAddress(ntdll, "RtlGetVersion");
  if (address == nullptr) return std::nullopt;
  RtlGetVersionFunction get_version = nullptr;
  static_assert(sizeof(get_version) == sizeof(address));
  // Copying the bytes gives the typed pointer without a cast between unrelated function types; the
  // assertion above keeps both sizes equal.
  std::memcpy(&get_version, &address, sizeof(address));
  OSVERSIONINFOEXW version{};
  // Must be set before the call: the size tells RtlGetVersion that it fills the extended
  // structure, whose product type and service pack are read later.
  version.dwOSVersionInfoSize = sizeof(version);
  if (get_version(&version) != 0) return std::nullopt;
  return version;
}

// Python's platform.win32_ver() release name: what yt-dlp's locks match against.
std::string release_name(const OSVERSIONINFOEXW& version) {
  const bool server = version.wProductType != VER_NT_WORKSTATION;
  // From version 10 on the build number tells releases apart, so the highest threshold is tested
  // first: a server at 20348 fails 26100 and gives "2022Server", a workstation at 19045 gives
  // "10".
  if (version.dwMajorVersion >= 10) {
    if (!server) return version.dwBuildNumber >= 22000 ? "11" : "10";
    if (version.dwBuildNumber >= 26100) return "2025Server";
    if (version.dwBuildNumber >= 20348) return "2022Server";
    if (version.dwBuildNumber >= 17763) return "2019Server";
    return "2016Server";
  }
  if (version.dwMajorVersion == 6) {
    switch (version.dwMinorVersion) {
      case 0:
        return server ? "2008Server" : "Vista";
      case 1:
        return server ? "2008ServerR2" : "7";
      case 2:
        return server ? "2012Server" : "8";
      default:
        return server ? "2012ServerR2" : "8.1";
    }
  }
  return "post2025Server";
}

}  // namespace

YtdlpBuildSupport ytdlp_build_support() {
  YtdlpBuildSupport support;
  support.keeps_own_copy = true;
  // The program itself is built for x64; an ARM64 system runs it emulated but has
  // yt-dlp's native build.
  if (windows::native_machine_is_arm64()) {
    support.self_contained_asset = "yt-dlp_win_arm64.zip";
    support.self_contained_variant = "win_arm64_dir";
  } else {
    support.self_contained_asset = "yt-dlp_win.zip";
    support.self_contained_variant = "win_dir";
  }
  support.self_contained_program = "yt-dlp.exe";
  // Without a version the description stays empty. A workstation at 10.0 build 22631 gives
  // "Windows-11-10.0.22631-SP0".
  if (const auto version = real_version()) {
    support.system_description = "Windows-" + release_name(*version) + "-" + std::to_string(version->dwMajorVersion) +
                                 "." + std::to_string(version->dwMinorVersion) + "." +
                                 std::to_string(version->dwBuildNumber) + "-SP" +
                                 std::to_string(version->wServicePackMajor);
  }
  return support;
}

bool flush_file_system(const std::filesystem::path& folder) noexcept {
  // An unprivileged program cannot flush a whole volume here: each file under the
  // folder is flushed instead. NTFS journals the names and renames themselves.
  std::error_code ec;
  std::filesystem::recursive_directory_iterator walk(folder, ec), end;
  if (ec) return false;
  for (; walk != end; walk.increment(ec)) {
    if (ec) return false;
    if (!walk->is_regular_file(ec) || ec) continue;
    // FlushFileBuffers needs a handle with write access. OPEN_EXISTING leaves the content as it
    // is.
    const windows::Handle file(::CreateFileW(walk->path().c_str(), GENERIC_WRITE,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file || ::FlushFileBuffers(file.get()) == 0) return false;
  }
  // A failed increment can leave walk equal to end, which skips the check inside the loop, so the
  // error is read here as well.
  return !ec;
}

}  // namespace velmo::platform
