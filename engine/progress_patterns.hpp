#pragma once
// The three patterns read from progress lines, matched over code points with
// Unicode digits and white space. Pure; safe on any thread.

#include <optional>
#include <string_view>

namespace velmo {

// First match of  \[download\]\s+(\d+(?:\.\d+)?)%  : the number, read by digit values.
std::optional<double> find_download_percentage(std::string_view line);
// Captured group of the first match of  at\s+([\d.]+\s*[KM]iB/s)  , or empty.
std::string_view find_speed(std::string_view line);
// Captured group of the first match of  ETA\s+([\d:]+)  , or empty.
std::string_view find_eta(std::string_view line);

}  // namespace velmo
