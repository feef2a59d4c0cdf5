/*
 * Handles the files that lie next to a finished video and share its stem. convert_danmaku reads
 * the danmaku XML, renders it as ASS at the video's resolution and then deletes the XML unless it
 * is to be kept. extra_files_beside looks through the same folder and reports which files there
 * match the extras asked for. Both work from the video's path alone and keep no state between
 * calls.
 */
#include "engine/video_extras.hpp"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <system_error>

#include "danmaku/ass_writer.hpp"
#include "danmaku/danmaku_xml.hpp"
#include "platform/exclusive_file.hpp"
#include "platform/path_text.hpp"

namespace velmo {
namespace {

namespace fs = std::filesystem;

// A real file of a day's busiest video is a few tens of MB; more is not the site's.
constexpr std::uintmax_t kLargestXml = 256u << 20;

std::string stem_of(const fs::path& video) { return platform::path_to_utf8(video.stem()); }

// Replaces just the last extension: "a.b.mp4" with ".danmaku.xml" becomes "a.b.danmaku.xml".
fs::path beside(const fs::path& video, std::string_view ending) {
  return video.parent_path() / platform::path_from_utf8(stem_of(video) + std::string(ending));
}

// "1920x1080" as width and height; the default otherwise.
void read_resolution(std::string_view resolution, danmaku::AssOptions& options) {
  const auto x = resolution.find('x');
  if (x == std::string_view::npos) return;
  int width = 0;
  int height = 0;
  const auto w = std::from_chars(resolution.data(), resolution.data() + x, width);
  const auto h = std::from_chars(resolution.data() + x + 1, resolution.data() + resolution.size(), height);
  // Both numbers must use up their whole side of the x, so "1920x1080p" is refused. The options
  // are written after all checks, which keeps width and height from being changed singly.
  if (w.ec != std::errc() || h.ec != std::errc() || w.ptr != resolution.data() + x ||
      h.ptr != resolution.data() + resolution.size() || width < 16 || height < 16) {
    return;
  }
  options.play_width = width;
  options.play_height = height;
}

bool read_whole(const fs::path& file, std::string& text) {
  std::error_code error;
  const auto size = fs::file_size(file, error);
  // The size is checked before reading, so an oversized file never reaches memory.
  if (error || size > kLargestXml) return false;
  std::ifstream in(file, std::ios::binary);
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // A file that could not be opened reads as empty text without setting bad(); comparing sizes
  // catches that, as well as a file that changed length meanwhile.
  return !in.bad() && text.size() == size;
}

}  // namespace

fs::path danmaku_xml_beside(const fs::path& video) { return beside(video, ".danmaku.xml"); }

fs::path danmaku_ass_beside(const fs::path& video) { return beside(video, ".danmaku.ass"); }

bool convert_danmaku(const fs::path& video, std::string_view resolution, const DownloadExtras& extras) {
  const fs::path xml = danmaku_xml_beside(video);
  std::string text;
  if (!read_whole(xml, text)) return false;
  danmaku::AssOptions options;
  read_resolution(resolution, options);
  options.scroll_seconds = extras.danmaku_seconds;
  options.opacity = extras.danmaku_opacity;
  // The download folder may be anybody's: the ASS goes in through a new file of its own.
  const std::string ass = danmaku::write_ass(danmaku::read_danmaku_xml(text), options).text;
  if (platform::place_new_file(danmaku_ass_beside(video), ass) != platform::NewFileFailure::none) return false;
  std::error_code error;
  // Comes after the ASS is in place, so a failed conversion leaves the XML for another try. A
  // failed removal is ignored, since the ASS already exists.
  if (!extras.keep_danmaku_xml) fs::remove(xml, error);
  return true;
}

std::vector<std::string> extra_files_beside(const fs::path& video, const DownloadExtras& extras) {
  // The dot keeps "clip" from claiming "clip2.jpg".
  const std::string stem = stem_of(video) + ".";
  std::vector<std::string> names;
  std::error_code error;
  // With the error code given, a folder that cannot be opened yields an empty list.
  for (const auto& entry : fs::directory_iterator(video.parent_path(), error)) {
    const std::string name = platform::path_to_utf8(entry.path().filename());
    if (!name.starts_with(stem) || entry.path() == video) continue;
    const std::string_view rest = std::string_view(name).substr(stem.size());
    // Exactly one part may stand between stem and extension. For "clip.mp4", "clip.en.srt" leaves
    // "en.srt", whose first dot is at 2 = 6 - 4; "clip.two.en.srt" fails, as it may belong to a
    // video named "clip.two".
    const bool subtitles =
        extras.subtitles == ExtraPlacement::file && rest.ends_with(".srt") && rest.find('.') == rest.size() - 4;
    const bool cover = extras.cover == ExtraPlacement::file && rest == "jpg";
    const bool danmaku =
        extras.danmaku && (rest == "danmaku.ass" || (extras.keep_danmaku_xml && rest == "danmaku.xml"));
    if (subtitles || cover || danmaku) names.push_back(name);
  }
  // Directory order is unspecified; sorting makes the result repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace velmo
