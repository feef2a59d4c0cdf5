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
  quality/caps.mpd                  one manifest of several heights and codecs, 16:9
                                    frames (yt-dlp ranks resolution by the shorter
                                    side): avc1 1080 and 720, hevc 1440, av1 480, AAC
                                    and FLAC audio
  quality/portrait.mpd              a portrait video: avc1 1080x1920 (its 1080P) and
                                    av1 480x854, AAC audio
  quality/login.mpd, quality/plain.mpd
                                    what a site serves with and without a login:
                                    avc1 1080 and 360, or 360 alone (media_server.py
                                    --login-cookie serves login.mpd for plain.mpd)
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
    # SVT_LOG=1: the AV1 encoder's own log, errors only.
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", *args], check=True, env={**os.environ, "SVT_LOG": "1"})


def avc1_codec_string(path):
    """The RFC 6381 codec string (avc1.PPCCLL) of the file's H.264 stream."""
    with open(path, "rb") as f:
        data = f.read()
    at = data.find(b"avcC")
    if at < 0:
        raise SystemExit("no avcC box in " + path)
    profile, constraints, level = data[at + 5], data[at + 6], data[at + 7]
    return "avc1.%02X%02X%02X" % (profile, constraints, level)


QUALITY_SECONDS = "2"
H264 = ["-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"]
AV1 = ["-c:v", "libsvtav1", "-preset", "12", "-pix_fmt", "yuv420p"]
QUALITY_VIDEO = {
    # name: (width, height, ffmpeg codec arguments, codecs attribute)
    "avc1-1080": (1920, 1080, H264, "avc1.42C028"),
    "avc1-720": (1280, 720, H264, "avc1.42C01F"),
    "avc1-360": (640, 360, H264, "avc1.42C01E"),
    "hevc-1440": (2560, 1440, ["-c:v", "libx265", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-tag:v", "hvc1",
                               "-x265-params", "log-level=error"], "hvc1.1.6.L120.90"),
    "av1-480": (854, 480, AV1, "av01.0.04M.08"),
    "avc1-1080-portrait": (1080, 1920, H264, "avc1.42C028"),
    "av1-480-portrait": (480, 854, AV1, "av01.0.04M.08"),
}
QUALITY_AUDIO = {
    "aac": (["-c:a", "aac", "-b:a", "64k"], "mp4a.40.2", 70000),
    "flac": (["-c:a", "flac", "-strict", "experimental", "-f", "mp4"], "flac", 400000),
}


def quality_manifest(videos, audios):
    video = "\n".join(
        '      <Representation id="{0}" codecs="{3}" width="{1}" height="{2}" frameRate="10" bandwidth="{4}">'
        "<BaseURL>{0}.mp4</BaseURL></Representation>".format(name, width, height, codecs, min(width, height) * 100)
        for name, (width, height, _, codecs) in ((name, QUALITY_VIDEO[name]) for name in videos))
    audio = "\n".join(
        '      <Representation id="{0}" codecs="{1}" audioSamplingRate="44100" bandwidth="{2}">'
        "<BaseURL>{0}.m4a</BaseURL></Representation>".format(name, QUALITY_AUDIO[name][1], QUALITY_AUDIO[name][2])
        for name in audios)
    return """<?xml version="1.0" encoding="UTF-8"?>
<MPD xmlns="urn:mpeg:dash:schema:mpd:2011" type="static" mediaPresentationDuration="PT{0}S"
     minBufferTime="PT1S" profiles="urn:mpeg:dash:profile:isoff-on-demand:2011">
  <Period>
    <AdaptationSet mimeType="video/mp4" contentType="video">
{1}
    </AdaptationSet>
    <AdaptationSet mimeType="audio/mp4" contentType="audio" lang="und">
{2}
    </AdaptationSet>
  </Period>
</MPD>
""".format(QUALITY_SECONDS, video, audio)


def make_quality_media(folder):
    os.makedirs(folder)
    for name, (width, height, codec, _) in QUALITY_VIDEO.items():
        source = "testsrc=size=%dx%d:rate=10:duration=%s" % (width, height, QUALITY_SECONDS)
        ffmpeg("-f", "lavfi", "-i", source, *codec, "-an", "-movflags", "+faststart",
               os.path.join(folder, name + ".mp4"))
    for name, (codec, _, _) in QUALITY_AUDIO.items():
        ffmpeg("-f", "lavfi", "-i", "sine=frequency=440:duration=" + QUALITY_SECONDS, *codec, "-vn",
               os.path.join(folder, name + ".m4a"))
    manifests = {
        "caps.mpd": (["avc1-1080", "avc1-720", "hevc-1440", "av1-480"], ["aac", "flac"]),
        "login.mpd": (["avc1-1080", "avc1-360"], ["aac"]),
        "plain.mpd": (["avc1-360"], ["aac"]),
        "portrait.mpd": (["avc1-1080-portrait", "av1-480-portrait"], ["aac"]),
    }
    for name, (videos, audios) in manifests.items():
        with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
            f.write(quality_manifest(videos, audios))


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
    make_quality_media(os.path.join(out, "quality"))


if __name__ == "__main__":
    main()
