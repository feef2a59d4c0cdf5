/*
 * Holds the Chinese texts for an update's progress and results, as constants where the wording is
 * fixed and as functions where a version is put in. It decides nothing: the caller picks the text
 * that fits.
 */
#pragma once
// The sentences the page shows for the updater's outcomes and progress.

#include <string>

namespace velmo::update_messages {

inline constexpr const char* kChecking = "正在查询最新版本…";
inline constexpr const char* kCheckingSignature = "正在校验签名…";
inline constexpr const char* kDownloading = "正在下载 yt-dlp…";
inline constexpr const char* kInstalling = "正在安装…";

// Texts ending in 未安装 tell the user that nothing was installed, so they fit only failures that
// come before the switch to a new copy.
inline constexpr const char* kUnsupportedPlatform = "此平台暂不支持自动更新 yt-dlp";
// The least Python version is written out here and in the next text; change both together.
inline constexpr const char* kNoBuildForProcessor = "此处理器没有 yt-dlp 的独立版本，需要 Python 3.10 或更新版本";
inline constexpr const char* kNeedsPython = "此文件需要 Python 3.10 或更新版本，未安装";
inline constexpr const char* kPythonDoesNotRun = "Python 无法运行，未安装";
inline constexpr const char* kNotAReleaseFile = "所选文件不是此系统可用的 yt-dlp 发布文件";
inline constexpr const char* kCannotReadFiles = "无法读取所选文件，未安装";
inline constexpr const char* kOffline = "无法连接到 yt-dlp 的发布网站";
inline constexpr const char* kNoNewestVersion = "无法从发布网站得知最新版本";
inline constexpr const char* kDownloadFailed = "下载 yt-dlp 失败，未安装";
inline constexpr const char* kBadSignature = "签名校验失败，未安装";
inline constexpr const char* kNotListed = "发布的校验值中没有此文件，未安装";
inline constexpr const char* kHashMismatch = "下载的文件与发布的校验值不符，未安装";
inline constexpr const char* kDiskFull = "磁盘空间不足，未安装";
inline constexpr const char* kCannotUnpack = "无法解开下载的文件，未安装";
inline constexpr const char* kCannotWrite = "无法写入 yt-dlp 的文件夹，未安装";
inline constexpr const char* kDoesNotRun = "新版本无法运行，未安装";
inline constexpr const char* kStopped = "已取消更新";
inline constexpr const char* kNoPrevious = "没有可用回的上一版";
inline constexpr const char* kCannotSwitch = "无法切换 yt-dlp 的版本";

inline std::string installed(const std::string& version) { return "yt-dlp 已更新到 " + version; }
inline std::string up_to_date(const std::string& version) { return "已是最新版本 " + version; }
inline std::string rolled_back(const std::string& version) { return "已用回上一版 " + version; }
// Both arguments are strings, so a swap would compile: the chosen version comes first, as in
// 2026.07.01 and then 2026.08.19. The comparison is the caller's.
inline std::string older_than_in_use(const std::string& version, const std::string& in_use) {
  return "所选版本 " + version + " 比正在使用的 " + in_use + " 旧，未安装";
}

}  // namespace velmo::update_messages
