#pragma once
// Process-wide settings worked out once at start, before the window exists, and
// only read afterwards (from any thread).

#include <optional>
#include <string>

namespace velmo {

// The folder, beside the executable, into which a bundle puts the page, the icon
// and the tools. Its presence is what marks a packaged run.
inline constexpr const char* kResourceFolderName = "velmo-resources";

struct StartupSettings {
  std::string FFMPEG;        // full path of ffmpeg, or empty text
  std::string YTDLP;         // the yt-dlp found, or the bare name "yt-dlp"
  std::string DEFAULT_OUT;   // default output folder (not created here)
  std::string HERE;          // absolute folder of the executable
  std::string BASE;          // resource root: page, icon, packaged tools
  std::string APP_ICON;      // BASE + "velmo_icon.ico" when that file exists, else empty
  std::string APP_DIR;       // program folder: where the history is written
  std::string HISTORY_FILE;  // APP_DIR + "history.json"
  std::string UI;            // BASE + "ui.html"
  unsigned NO_WINDOW = 0;    // child-process creation flag
};

// What the settings are worked out from; read from the process by startup_inputs().
struct StartupInputs {
  std::string executable;           // absolute path of the running executable
  std::optional<std::string> path;  // PATH, nothing when unset
  std::string home;                 // the user's home folder
  // Where the system records the desktop and downloads folders; nothing: the home
  // folder's "Desktop" and "Downloads".
  std::optional<std::string> desktop = std::nullopt;
  std::optional<std::string> downloads = std::nullopt;
};

StartupInputs startup_inputs();

// The ffmpeg and yt-dlp searches; `packaged_resources` is the resource folder of a
// packaged run, or nothing in a development run.
std::string _find_ffmpeg(const std::optional<std::string>& packaged_resources, const std::string& executable_folder,
                         const std::string& here);
std::string _find_ytdlp(const std::optional<std::string>& packaged_resources, const std::string& executable_folder,
                        const std::string& here, const std::optional<std::string>& path_variable);

StartupSettings compute_startup_settings(const StartupInputs& inputs);

}  // namespace velmo
