// Records what the real yt-dlp prints while it downloads, for the progress-line
// tests: the job's own download command lines (video or audio), run against the
// loopback media server over a pipe with stderr merged, exactly as a job runs them.
//
// Usage: velmo_record_transcripts OUTPUT_FOLDER
// Writes one <name>.txt per situation, the output folder shown as /OUT and the
// server's port as PORT. Not a test: run it by hand when yt-dlp changes.

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "engine/commands.hpp"
#include "job_harness.hpp"
#include "loopback_server.hpp"
#include "platform/process.hpp"

namespace velmo::e2e {
namespace {

namespace fs = std::filesystem;

struct Situation {
  std::string name;
  std::string media;
  bool audio;
  std::vector<std::string> server_options;
  bool twice = false;  // record the second of two runs into one folder
  bool without_ffmpeg = false;
};

// The download command's own first GET is the second of the file (the generic
// extractor makes the first), so a drop meant for the download names request 2.
const Situation kSituations[] = {
    {"single_video", "single.mp4", false, {"--rate", "3000"}},
    {"merged_video", "manifest.mpd", false, {"--rate", "3000"}},
    {"audio_mp3", "single.mp4", true, {"--rate", "3000"}},
    {"retry_video", "single.mp4", false, {"--rate", "4000", "--drop-once-after", "30000", "--drop-request", "2"}},
    {"fragmented_video", "frag/fragmented.mpd", false, {"--rate", "20000"}},
    {"fragmented_audio", "frag/fragmented.mpd", true, {"--rate", "20000"}},
    {"unknown_speed_video", "single.mp4", false, {}},
    {"no_length_video", "single.mp4", false, {"--rate", "3000", "--no-length"}},
    {"already_downloaded_video", "single.mp4", false, {}, true},
    {"http_404_video", "single.mp4", false, {"--serve-limit", "1"}},
    {"no_ffmpeg_video", "manifest.mpd", false, {"--rate", "8000"}, false, true},
};

void replace_all(std::string& text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

std::string run_download(const Situation& s, const LoopbackServer& server, const std::string& out,
                         const std::string& ytdlp) {
  const std::string link = server.url(s.media);
  CommandLine command = s.audio ? audio_command(ytdlp, out, link) : video_command(ytdlp, "", out, link);
  auto started = platform::ChildProcess::start_merged(command, 0);
  if (auto* error = std::get_if<platform::ProcessError>(&started)) return "cannot start: " + error->message;
  auto& child = std::get<platform::ChildProcess>(started);
  std::string output;
  std::array<char, 16384> buffer;
  for (;;) {
    auto got = child.read(buffer);
    if (!std::holds_alternative<std::size_t>(got) || std::get<std::size_t>(got) == 0) break;
    output.append(buffer.data(), std::get<std::size_t>(got));
  }
  (void)child.wait();
  return output;
}

void record(const Situation& s, const fs::path& media, const fs::path& work, const fs::path& destination) {
  const std::string out = (work / s.name).string();
  fs::create_directories(out);
  // PATH is empty for the run without ffmpeg, so yt-dlp goes by its full path there.
  const std::string ytdlp = s.without_ffmpeg ? VELMO_E2E_YT_DLP : "yt-dlp";
  LoopbackServer server(media.string(), s.server_options);
  std::string output;
  for (int run = 0; run < (s.twice ? 2 : 1); ++run) output = run_download(s, server, out, ytdlp);
  replace_all(output, out, "/OUT");
  replace_all(output, "127.0.0.1:" + std::to_string(server.port()), "127.0.0.1:PORT");
  std::ofstream(destination / (s.name + ".txt"), std::ios::binary) << output;
}

int main_with(const fs::path& destination) {
  fs::create_directories(destination);
  TempFolder work;
  const fs::path media = work.path() / "media";
  auto made =
      platform::run_captured({python_program(), make_media_script(), media.string()}, std::chrono::minutes(2), 0);
  if (!std::holds_alternative<platform::CapturedRun>(made) || std::get<platform::CapturedRun>(made).exit_status != 0) {
    std::cerr << "make_media.py failed\n";
    return 1;
  }
  // The runs are mostly waiting on the throttled server, so they go side by side;
  // the run without ffmpeg changes PATH and goes alone afterwards.
  std::vector<std::thread> runs;
  for (const auto& s : kSituations) {
    if (!s.without_ffmpeg) {
      runs.emplace_back([&s, &media, &work, &destination] {
        try {
          record(s, media, work.path(), destination);
        } catch (const std::exception& error) {
          std::cerr << s.name << ": " << error.what() << "\n";
        }
      });
    }
  }
  for (auto& run : runs) run.join();
  const fs::path bin = work.path() / "bin";
  fs::create_directories(bin);
  std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", bin.c_str(), 1);
  for (const auto& s : kSituations) {
    if (s.without_ffmpeg) record(s, media, work.path(), destination);
  }
  ::setenv("PATH", old_path.c_str(), 1);
  for (const auto& s : kSituations) std::cout << (destination / (s.name + ".txt")).string() << "\n";
  return 0;
}

}  // namespace
}  // namespace velmo::e2e

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " OUTPUT_FOLDER\n";
    return 2;
  }
  try {
    return velmo::e2e::main_with(argv[1]);
  } catch (const std::exception& error) {
    std::cerr << error.what() << "\n";
    return 1;
  }
}
