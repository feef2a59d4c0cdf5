/*
 * Linux needs no extra options here, so the list is empty.
 */
#include "platform/tool_output.hpp"

namespace velmo::platform {

std::vector<std::string> ytdlp_utf8_output_options() { return {}; }

}  // namespace velmo::platform
