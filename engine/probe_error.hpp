#pragma once
// The text a failed probe shows. Pure; safe on any thread.

#include <string>

namespace velmo {

// From stderr, or stdout when stderr is empty (both already with "\n" line breaks):
// from the last line that starts with "ERROR:" on when there is one (an old release
// warns about its own age before its error, and the warning must not push the error
// out), else the last 500 characters; on one line, cut to 150 characters.
std::string probe_error_text(const std::string& err, const std::string& out);

}  // namespace velmo
