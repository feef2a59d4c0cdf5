#!/usr/bin/env python3
"""Measures how long the program's probe takes to list the parts of a video, with the
real yt-dlp and its site extractor against the loopback replica of the site: the
probe's own command line for a video of one part, three parts and 200 parts (median
of --runs runs each, and how many entry lines it printed).

usage: bench_parts_probe.py [--runs 3] [--ytdlp yt-dlp]
"""

import argparse
import os
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "tests" / "support"))
from site_replica import RunningReplica  # noqa: E402

PROBE = ["--skip-download", "--print", "%(title)s|%(duration)s|%(resolution)s"]
VIDEOS = [("1 part", "BV1oNe4y1P7a"), ("3 parts", "BV1tHr4e3P7a"), ("200 parts", "BV1Tw0HuNdrd")]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--ytdlp", default="yt-dlp")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="velmo-bench-parts-") as folder:
        home = pathlib.Path(folder)
        with RunningReplica(home / "media", home / "config"):
            env = dict(os.environ, XDG_CONFIG_HOME=str(home / "config"))
            for name, video in VIDEOS:
                times, lines = [], 0
                for _ in range(args.runs):
                    began = time.monotonic()
                    done = subprocess.run([args.ytdlp, *PROBE, "https://www.bilibili.com/video/" + video],
                                          env=env, capture_output=True, text=True, timeout=600)
                    times.append(time.monotonic() - began)
                    lines = len(done.stdout.splitlines())
                print("%-10s %6.2f s median of %d, %d entry lines" % (name, statistics.median(times), args.runs, lines))


if __name__ == "__main__":
    main()
