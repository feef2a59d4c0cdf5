/*
 * Holds fixed Chinese sentences as inline constants, one definition shared by all including
 * sources, and builds the two that carry a version number.
 */
#pragma once
// The sentences the page shows for an ffmpeg install's outcomes and progress.

#include <string>

namespace velmo::ffmpeg_messages {

// Steps under way, marked by the closing ellipsis: fetching the checksum, downloading, unpacking
// and trying the program.
inline constexpr const char* kChecking = "正在获取 ffmpeg 的校验值…";
inline constexpr const char* kDownloading = "正在下载 ffmpeg…";
inline constexpr const char* kUnpacking = "正在解压 ffmpeg…";
inline constexpr const char* kTrying = "正在检查 ffmpeg 能否运行…";

inline constexpr const char* kNoBuild = "此系统没有可下载的 ffmpeg";
inline constexpr const char* kOffline = "无法连接到 ffmpeg 的发布网站，未安装";
inline constexpr const char* kDownloadFailed = "下载 ffmpeg 失败，未安装";
// No checksums at all, as opposed to the next sentence, where they were published but lack an
// entry for this system.
inline constexpr const char* kNoChecksums = "发布网站没有提供 ffmpeg 的校验值，未安装";
inline constexpr const char* kNotListed = "发布的校验值中没有此系统的 ffmpeg，未安装";
inline constexpr const char* kHashMismatch = "下载的 ffmpeg 与发布的校验值不符，未安装";
inline constexpr const char* kDamaged = "下载的 ffmpeg 压缩包已损坏或不是 zip 文件，未安装";
inline constexpr const char* kProgramMissing = "下载的压缩包里没有 ffmpeg 程序，未安装";
inline constexpr const char* kDoesNotRun = "下载的 ffmpeg 无法运行，未安装";
inline constexpr const char* kDiskFull = "磁盘空间不足，ffmpeg 未安装";
inline constexpr const char* kCannotWrite = "无法写入 ffmpeg 的文件夹，未安装";
inline constexpr const char* kStopped = "已取消安装 ffmpeg";

// The version is inserted as given: "7.1" yields "ffmpeg 7.1 已安装".
inline std::string installed(const std::string& version) { return "ffmpeg " + version + " 已安装"; }
inline std::string up_to_date(const std::string& version) { return "ffmpeg " + version + " 已是最新版本"; }

}  // namespace velmo::ffmpeg_messages
