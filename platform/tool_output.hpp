#pragma once
// How yt-dlp is told to write UTF-8 into its pipes on this platform. Safe on any thread.

#include <string>
#include <vector>

namespace velmo::platform {

// Options for yt-dlp's command line, right after the program. None on Linux, where
// its pipes carry UTF-8 already; on Windows a Python program writes pipes in the
// ANSI code page unless told otherwise.
std::vector<std::string> ytdlp_utf8_output_options();

}  // namespace velmo::platform
