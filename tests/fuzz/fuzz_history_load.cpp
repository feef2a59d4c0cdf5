// History loading on arbitrary file content: never crashes, and whatever loads is
// written in the file's form as text that reads back as the same value.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "history/history_store.hpp"

namespace {

// One scratch file for the whole run, removed when the fuzzer exits.
struct ScratchFile {
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("velmo_fuzz_history_" + std::to_string(::getpid()) + ".json");
  ~ScratchFile() {
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const ScratchFile scratch;
  const auto& file = scratch.path;
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  auto value = velmo::history::load_history(file);
  auto reread = velmo::history::Json::parse(velmo::history::format_history(value), nullptr, false);
  if (reread != value) std::abort();
  return 0;
}
