#pragma once
// What a video download keeps beside the video besides the video: the danmaku
// turned from the site's XML into an ASS subtitle file, and the extra files yt-dlp
// wrote (subtitles, cover). Used from one job's thread.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/download_options.hpp"

namespace velmo {

// "<video without its extension>.danmaku.xml": where danmaku_command's run puts it.
std::filesystem::path danmaku_xml_beside(const std::filesystem::path& video);
std::filesystem::path danmaku_ass_beside(const std::filesystem::path& video);

// Writes the ASS file for the danmaku XML beside `video`, at the play resolution
// `resolution` ("1920x1080", as the probe printed it; anything else: 1920x1080),
// through platform::place_new_file, so that the folder never holds half an ASS file
// under its own name and no link planted in it is followed. Removes the XML unless the extras keep it. False when
// there was no XML or the ASS could not be written (the XML then stays).
bool convert_danmaku(const std::filesystem::path& video, std::string_view resolution, const DownloadExtras& extras);

// The names of the extra files beside `video` that these extras make: its
// subtitles (<name>.<language>.srt), cover (<name>.jpg) and danmaku (<name>.danmaku.ass,
// <name>.danmaku.xml), sorted.
std::vector<std::string> extra_files_beside(const std::filesystem::path& video, const DownloadExtras& extras);

}  // namespace velmo
