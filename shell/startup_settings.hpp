#pragma once
// Process-wide settings worked out once at start, before the window exists, and
// only read afterwards (from any thread).

#include <optional>
#include <string>
#include <string_view>

#include "engine/tool_command.hpp"
#include "tools/tool_search.hpp"

namespace velmo {

// The folder, beside the executable, into which a bundle puts the page, the icon
// and the tools. Its presence is what marks a packaged run.
inline constexpr const char* kResourceFolderName = "velmo-resources";

// An installed program is <prefix>/bin/<executable> with its page in
// <prefix>/share/velmo/ui.html. Its prefix belongs to the system, so what it keeps
// goes to the user's data folder ($XDG_DATA_HOME/velmo, by default
// ~/.local/share/velmo) instead of beside the executable.
inline constexpr const char* kInstalledResourceFolder = "share/velmo";

struct StartupSettings {
  std::string ffmpeg;           // full path of ffmpeg, or empty text
  ToolCommand ytdlp;            // the yt-dlp found, or the bare name "yt-dlp"; a managed copy with its interpreter
  std::string default_out;      // default output folder (not created here)
  std::string here;             // absolute folder of the executable
  std::string base;             // resource root: page, icon, packaged tools
  std::string app_icon;         // base + "velmo_icon.ico" when that file exists, else empty
  std::string app_dir;          // where the history is written: beside the executable, or the user's data folder
  std::string history_file;     // app_dir + "history.json"
  std::string page_file;        // base + "ui.html"
  unsigned no_window_flag = 0;  // child-process creation flag

  std::string settings_file;  // app_dir + "settings.json"
};

// What the settings are worked out from; read from the process by startup_inputs().
struct StartupInputs {
  std::string executable;           // absolute path of the running executable
  std::optional<std::string> path;  // PATH, nothing when unset
  std::string home;                 // the user's home folder
  // XDG_DATA_HOME, nothing when unset
  std::optional<std::string> xdg_data_home = std::nullopt;
  // Where the system records the desktop and downloads folders; nothing: the home
  // folder's "Desktop" and "Downloads".
  std::optional<std::string> desktop = std::nullopt;
  std::optional<std::string> downloads = std::nullopt;
};

StartupInputs startup_inputs();

// The ffmpeg and yt-dlp searches; `packaged_resources` is the resource folder of a
// packaged run, or nothing in a development run.
// `bare_names` adds "ffmpeg" and "yt-dlp" after the ".exe" names in the program's own
// folders; an installed program leaves them to PATH.
std::string find_ffmpeg(const std::optional<std::string>& packaged_resources, const std::string& executable_folder,
                        const std::string& here, bool bare_names = true);
std::string find_ytdlp(const std::optional<std::string>& packaged_resources, const std::string& executable_folder,
                       const std::string& here, const std::optional<std::string>& path_variable,
                       bool bare_names = true);

StartupSettings compute_startup_settings(const StartupInputs& inputs);

}  // namespace velmo
