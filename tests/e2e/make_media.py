#!/usr/bin/env python3
"""Makes the small media files that the end-to-end tests serve over loopback.

Usage: make_media.py OUTPUT_FOLDER

Everything is synthetic (ffmpeg's lavfi test pattern and a sine tone), 3 seconds,
320x240, a keyframe every 0.4 s so that the same video can be cut into fragments:

  single.mp4                        H.264 + AAC in one file
  测试 视频 "引号' 100%.mp4          the same file under a hostile name (title)
  manifest.mpd, video.mp4, audio.m4a
                                    a DASH manifest whose two Representations are
                                    each one whole file: avc1 video only (id 137)
                                    and AAC audio only (id 140)
  frag/fragmented.mpd + segments    a SegmentTemplate DASH manifest of the same
                                    video and audio in 0.4 s fragments
"""

import os
import shutil
import subprocess
import sys

ODD_NAME = "测试 视频 \"引号' 100%.mp4"
SECONDS = "3"

MANIFEST = """<?xml version="1.0" encoding="UTF-8"?>
<MPD xmlns="urn:mpeg:dash:schema:mpd:2011" type="static" mediaPresentationDuration="PT{seconds}S"
     minBufferTime="PT1S" profiles="urn:mpeg:dash:profile:isoff-on-demand:2011">
  <Period>
    <AdaptationSet mimeType="video/mp4" contentType="video">
      <Representation id="137" codecs="{video_codec}" width="320" height="240" frameRate="25" bandwidth="60000">
        <BaseURL>video.mp4</BaseURL>
      </Representation>
    </AdaptationSet>
    <AdaptationSet mimeType="audio/mp4" contentType="audio" lang="und">
      <Representation id="140" codecs="mp4a.40.2" audioSamplingRate="44100" bandwidth="70000">
        <BaseURL>audio.m4a</BaseURL>
      </Representation>
    </AdaptationSet>
  </Period>
</MPD>
"""

VIDEO_SOURCE = ["-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=" + SECONDS]
AUDIO_SOURCE = ["-f", "lavfi", "-i", "sine=frequency=440:duration=" + SECONDS]
VIDEO_CODEC = ["-c:v", "libx264", "-preset", "veryfast", "-profile:v", "main", "-pix_fmt", "yuv420p", "-g", "10"]
AUDIO_CODEC = ["-c:a", "aac", "-b:a", "64k"]


def ffmpeg(*args):
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", *args], check=True)


def avc1_codec_string(path):
    """The RFC 6381 codec string (avc1.PPCCLL) of the file's H.264 stream."""
    with open(path, "rb") as f:
        data = f.read()
    at = data.find(b"avcC")
    if at < 0:
        raise SystemExit("no avcC box in " + path)
    profile, constraints, level = data[at + 5], data[at + 6], data[at + 7]
    return "avc1.%02X%02X%02X" % (profile, constraints, level)


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    out = sys.argv[1]
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(os.path.join(out, "frag"))

    single = os.path.join(out, "single.mp4")
    ffmpeg(*VIDEO_SOURCE, *AUDIO_SOURCE, *VIDEO_CODEC, *AUDIO_CODEC, "-shortest", "-movflags", "+faststart", single)
    shutil.copyfile(single, os.path.join(out, ODD_NAME))

    video = os.path.join(out, "video.mp4")
    ffmpeg(*VIDEO_SOURCE, *VIDEO_CODEC, "-an", "-movflags", "+faststart", video)
    ffmpeg(*AUDIO_SOURCE, *AUDIO_CODEC, "-vn", os.path.join(out, "audio.m4a"))
    with open(os.path.join(out, "manifest.mpd"), "w", encoding="utf-8") as f:
        f.write(MANIFEST.format(seconds=SECONDS, video_codec=avc1_codec_string(video)))

    ffmpeg("-i", single, "-map", "0:v", "-map", "0:a", "-c", "copy", "-f", "dash", "-seg_duration", "0.4",
           "-use_template", "1", "-use_timeline", "0",
           "-init_seg_name", "init-$RepresentationID$.m4s",
           "-media_seg_name", "chunk-$RepresentationID$-$Number%03d$.m4s",
           os.path.join(out, "frag", "fragmented.mpd"))


if __name__ == "__main__":
    main()
