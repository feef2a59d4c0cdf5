/*
 * Works out at startup where the program's tools, page, icon, settings, history and downloads are.
 * startup_inputs gathers what the system says, and compute_startup_settings derives the paths from
 * it, looking at the disk to tell a packaged, an installed and a plain program folder apart. That
 * distinction decides which tool names are searched and where the user's files go.
 */
#include "shell/startup_settings.hpp"

#include <filesystem>
#include <vector>

#include "platform/locations.hpp"
#include "platform/path_text.hpp"
#include "tools/tool_search.hpp"

namespace velmo {
namespace {

namespace fs = std::filesystem;
using platform::join_path;

// The error_code overload makes a missing or unreadable path count as false instead of throwing.
bool is_regular_file(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(platform::path_from_utf8(path), ec);
}

bool is_directory(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(platform::path_from_utf8(path), ec);
}

// The first folder holding `name` as a regular file.
std::optional<std::string> first_holding(const std::vector<std::string>& folders, std::string_view name) {
  // The order of the folders is their precedence.
  for (const auto& folder : folders) {
    std::string candidate = join_path(folder, name);
    if (is_regular_file(candidate)) return candidate;
  }
  return std::nullopt;
}

std::vector<std::string> own_folders(const std::optional<std::string>& packaged_resources,
                                     const std::string& executable_folder, const std::string& here) {
  std::vector<std::string> folders;
  // Packaged resources come before the executable's folder; without them only `here` is searched.
  if (packaged_resources) folders = {*packaged_resources, executable_folder};
  folders.push_back(here);
  return folders;
}

std::vector<std::string_view> tool_names(std::string_view windows_name, std::string_view bare_name, bool bare_names) {
  if (bare_names) return {windows_name, bare_name};
  return {windows_name};
}

// The resource folder of an installed program, or nothing.
std::optional<std::string> installed_resources(const std::string& executable_folder) {
  // Both signs are needed, a folder named bin and a ui.html in the resource folder beside it, so a
  // program that merely lies in some bin folder does not count as installed.
  if (platform::last_path_component(executable_folder) != "bin") return std::nullopt;
  std::string folder = join_path(platform::parent_path(executable_folder), kInstalledResourceFolder);
  if (!is_regular_file(join_path(folder, "ui.html"))) return std::nullopt;
  return folder;
}

// XDG_DATA_HOME counts only when it is an absolute path; otherwise the default applies.
std::string user_data_folder(const StartupInputs& inputs) {
  const auto& value = inputs.xdg_data_home;
  const bool usable = value && !value->empty() && platform::path_from_utf8(*value).is_absolute();
  // With home /home/user and no usable variable, the result is /home/user/.local/share/velmo.
  const std::string data_home = usable ? *value : join_path(join_path(inputs.home, ".local"), "share");
  return join_path(data_home, "velmo");
}

}  // namespace

// Names are the outer loop, so ffmpeg.exe in the last folder wins over ffmpeg in the first. PATH
// is not searched, and empty text means that nothing was found.
std::string find_ffmpeg(const std::optional<std::string>& packaged_resources, const std::string& executable_folder,
                        const std::string& here, bool bare_names) {
  const auto folders = own_folders(packaged_resources, executable_folder, here);
  // A Linux bundle carries the tools under their own names; the Windows names keep precedence.
  for (std::string_view name : tool_names("ffmpeg.exe", "ffmpeg", bare_names)) {
    if (auto found = first_holding(folders, name)) return *found;
  }
  return "";
}

std::string find_ytdlp(const std::optional<std::string>& packaged_resources, const std::string& executable_folder,
                       const std::string& here, const std::optional<std::string>& path_variable, bool bare_names) {
  const auto folders = own_folders(packaged_resources, executable_folder, here);
  for (std::string_view name : tool_names("yt-dlp.exe", "yt-dlp", bare_names)) {
    if (auto found = first_holding(folders, name)) return *found;
  }
  // On PATH the folder comes first and the name second, so an earlier entry wins whichever name it
  // holds. Both names are tried here even when `bare_names` is false.
  for (const auto& entry : path_entries(path_variable)) {
    for (std::string_view name : {"yt-dlp.exe", "yt-dlp"}) {
      std::string candidate = join_path(entry, name);
      if (is_regular_file(candidate)) return candidate;
    }
  }
  // Nothing was found, so the result is the plain command name and not a path to an existing file.
  return "yt-dlp";
}

StartupInputs startup_inputs() {
  // The values are given by position, so their order must match StartupInputs; PATH and
  // XDG_DATA_HOME have the same type, and swapping them would still compile.
  return StartupInputs{platform::executable_path(), platform::environment_variable("PATH"),
                       platform::home_folder(),     platform::environment_variable("XDG_DATA_HOME"),
                       platform::desktop_folder(),  platform::downloads_folder()};
}

StartupSettings compute_startup_settings(const StartupInputs& inputs) {
  const std::string executable_folder = platform::parent_path(inputs.executable);
  const std::string resources = join_path(executable_folder, kResourceFolderName);
  const std::optional<std::string> packaged =
      is_directory(resources) ? std::optional<std::string>(resources) : std::nullopt;
  const std::string& here = executable_folder;

  // The installed layout is looked for only when there is no resource folder beside the
  // executable, so `packaged` and `installed` are never both set.
  const std::optional<std::string> installed = packaged ? std::nullopt : installed_resources(executable_folder);
  // An installed program's folder is a system bin folder shared with every other
  // program: there the user's PATH decides which yt-dlp runs, not the folder's own copy.
  const bool bare_names = !installed;

  StartupSettings s;
  s.ffmpeg = find_ffmpeg(packaged, executable_folder, here, bare_names);
  s.ytdlp = find_ytdlp(packaged, executable_folder, here, inputs.path, bare_names);
  const std::string desktop = inputs.desktop.value_or(join_path(inputs.home, "Desktop"));
  const std::string downloads = inputs.downloads.value_or(join_path(inputs.home, "Downloads"));
  // The desktop is used only if it exists as a folder; otherwise the downloads path is taken
  // without a check. Nothing is created here.
  s.default_out = is_directory(desktop) ? join_path(desktop, "Velmo下载") : join_path(downloads, "Velmo下载");
  s.here = here;
  // `base` holds the files that come with the program: the packaged resources, else the installed
  // ones, else the executable's folder.
  s.base = packaged.value_or(installed.value_or(here));
  const std::string icon = join_path(s.base, "velmo_icon.ico");
  s.app_icon = is_regular_file(icon) ? icon : "";
  // History and settings lie beside the executable, except for an installed program, whose shared
  // bin folder is no place for one user's files; there they go to the user's data folder.
  s.app_dir = installed ? user_data_folder(inputs) : packaged ? executable_folder : here;
  s.history_file = join_path(s.app_dir, "history.json");
  s.settings_file = join_path(s.app_dir, "settings.json");
  s.page_file = join_path(s.base, "ui.html");
  s.no_window_flag = platform::no_window_flag();
  return s;
}

}  // namespace velmo
