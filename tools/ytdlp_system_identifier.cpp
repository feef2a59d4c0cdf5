/*
 * Builds the text that update locks are matched against. A zipapp's text comes from a short script
 * run in its Python, since only that interpreter knows its own details; a self-contained build's
 * text is put together without running anything.
 */
#include "tools/ytdlp_system_identifier.hpp"

#include <variant>

#include "platform/process.hpp"
#include "platform/ytdlp_builds.hpp"

namespace velmo {
namespace {

// yt-dlp's utils.system_identifier, with the zipapp's variant in front.
constexpr const char* kIdentifierScript = R"(import platform, ssl, sys
impl = platform.python_implementation()
if impl == 'PyPy' and hasattr(sys, 'pypy_version_info'):
    impl += ' version %d.%d.%d' % sys.pypy_version_info[:3]
try:
    libc = ' '.join(part for part in platform.libc_ver() if part)
except OSError:
    libc = ''
sys.stdout.write('zip Python {} ({} {} {}) - {} ({}{})'.format(
    platform.python_version(), impl, platform.machine(), platform.architecture()[0],
    platform.platform(), ssl.OPENSSL_VERSION, ', ' + libc if libc else ''))
)";

}  // namespace

std::optional<std::string> zipapp_identifier(const std::string& python, std::chrono::milliseconds limit,
                                             unsigned no_window) {
  // The -I option isolates Python from its environment variables and the user's own packages,
  // which could otherwise change the output.
  auto run = platform::run_captured({python, "-I", "-c", kIdentifierScript}, limit, no_window);
  const auto* captured = std::get_if<platform::CapturedRun>(&run);
  // A run that gave no result, a nonzero exit status and empty output all count as no identifier.
  if (captured == nullptr || captured->exit_status != 0 || captured->out.empty()) return std::nullopt;
  return captured->out;
}

// For linux_dir the result is linux_dir, a space and the system description.
std::string self_contained_identifier(const std::string& variant) {
  return variant + " " + platform::ytdlp_build_support().system_description;
}

}  // namespace velmo
