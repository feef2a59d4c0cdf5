#include "platform/ytdlp_builds.hpp"

namespace velmo::platform {

// Windows keeps no copy of its own yet: its release builds are a different set.
YtdlpBuildSupport ytdlp_build_support() { return {}; }

bool flush_file_system(const std::filesystem::path&) noexcept { return false; }

}  // namespace velmo::platform
