#pragma once
// Python's re.match (a match at the start of the text, not necessarily to its end) for
// the part of its pattern language that yt-dlp's update locks use: literals, `.`,
// classes, \d \w \s (ASCII), \b, groups, (?:…), (?=…), (?!…), alternation, greedy and
// lazy quantifiers, ^ and $. Patterns come from the release host, so reading them is
// bounded and never throws. Pure; safe on any thread.

#include <optional>
#include <string_view>

namespace velmo {

// Whether `pattern` matches the start of `text`; nothing when the pattern uses what
// this reader does not take, or the match would take too many steps.
std::optional<bool> python_pattern_matches(std::string_view pattern, std::string_view text);

}  // namespace velmo
