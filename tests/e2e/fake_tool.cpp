/*
 * Builds a shell script from fixed argument parsing and the caller's two bodies, which are pasted
 * in unescaped and so must be valid sh.
 */
#include "fake_tool.hpp"

#include <fstream>
#include <stdexcept>

namespace velmo::e2e {

namespace fs = std::filesystem;

fs::path write_fake_tool(const fs::path& folder, std::string_view probe, std::string_view download) {
  fs::create_directories(folder);
  const fs::path tool = folder / "yt-dlp";
  std::ofstream script(tool, std::ios::binary);
  // $link is overwritten on each round, so it ends as the last argument.
  script << "#!/bin/sh\n"
            "args=$*\n"
            "probe=no\n"
            "template=\n"
            "link=\n"
            "while [ $# -gt 0 ]; do\n"
            "  case \"$1\" in\n"
            "    --skip-download) probe=yes ;;\n"
            "    -o) template=$2; shift ;;\n"
            "  esac\n"
            "  link=$1\n"
            "  shift\n"
            "done\n"
            "out=${template%/*}\n"
            // ":" keeps a branch valid when its body is empty.
            "if [ $probe = yes ]; then\n:\n"
         << probe << "\nelse\n:\n"
         << download << "\nfi\n";
  // Closed before the check so that a failed flush shows, and because Linux refuses to execute a
  // file still open for writing.
  script.close();
  if (!script) throw std::runtime_error("cannot write " + tool.string());
  fs::permissions(tool, fs::perms::owner_all);
  return tool;
}

}  // namespace velmo::e2e
