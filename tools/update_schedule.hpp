#pragma once
// When the automatic yt-dlp update last looked for a new release: a small file
// beside Velmo's copy, so that it looks at most once a day whatever the number of
// starts. Safe on any thread; the file is untrusted input.

#include <chrono>
#include <filesystem>

namespace velmo {

inline constexpr std::chrono::hours kUpdateInterval{24};

// Whether a look is due at `now`: never looked, a day or more ago, or a recorded
// time in the future (a clock that was set back).
bool update_check_due(const std::filesystem::path& file, std::chrono::system_clock::time_point now);
// Records `now` as the last look; false when it could not be written or its folder
// is a link.
bool record_update_check(const std::filesystem::path& file, std::chrono::system_clock::time_point now);

}  // namespace velmo
