#pragma once
// The texts of a finished item. Pure; safe on any thread.

#include <cstdint>
#include <ctime>
#include <string>

#include "engine/reports.hpp"

namespace velmo {

// Size in MiB with one decimal, exact halves to even, then " MB" (1048576 bytes → "1.0 MB").
std::string size_text(std::uintmax_t bytes);
// Local wall-clock time as HH:MM:SS.
std::string clock_text(std::time_t when);
// `folder` is the output folder text as the job got it; `path` joins it with `name`.
HistoryItem make_history_item(const std::string& name, std::uintmax_t bytes, std::time_t when,
                              const std::string& folder);

}  // namespace velmo
