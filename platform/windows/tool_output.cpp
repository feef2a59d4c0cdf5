#include "platform/tool_output.hpp"

namespace velmo::platform {

// yt-dlp's own option, not PYTHONUTF8: the bundled yt-dlp.exe is a frozen Python
// that need not read Python's environment variables, while the option covers every
// line yt-dlp writes itself (progress, results, warnings and errors).
std::vector<std::string> ytdlp_utf8_output_options() { return {"--encoding", "utf-8"}; }

}  // namespace velmo::platform
