#!/usr/bin/env python3
"""Measures how long the program's probe takes to list the parts of a video, with the
real yt-dlp and its site extractor against the loopback replica of the site, for a
video of one part, three parts and 200 parts (median of --runs runs each):

  whole probe  the probe's own command line run to its end (what a job ran before the
               quick listing, and still runs for a video of one part);
  quick        what a job that may offer the parts runs now: the same probe, ended as
               soon as it has printed its fourth entry line, then the flat listing that
               dumps the site's list of parts (only when the probe was ended early).

It prints the parts each way found and the machine's load average.

usage: bench_parts_probe.py [--runs 3] [--ytdlp yt-dlp]
"""

import argparse
import base64
import json
import os
import pathlib
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "tests" / "support"))
from site_replica import RunningReplica  # noqa: E402

PROBE = ["--skip-download", "--print", "%(title)s|%(duration)s|%(resolution)s"]
LISTING = ["--skip-download", "--flat-playlist", "--dump-pages"]
ENTRIES_BEFORE_LISTING = 4  # engine/parts_listing.hpp
VIDEOS = [("1 part", "BV1oNe4y1P7a"), ("3 parts", "BV1tHr4e3P7a"), ("200 parts", "BV1Tw0HuNdrd")]


def whole_probe(ytdlp, link, env):
    done = subprocess.run([ytdlp, *PROBE, link], env=env, capture_output=True, text=True, timeout=600)
    return "%d entries" % len(done.stdout.splitlines())


def listed_parts(output):
    """How many parts the dumped list holds, as the program reads it."""
    lines = output.splitlines()
    for mark, page in reversed(list(zip(lines, lines[1:]))):
        if "Dumping request to " in mark and "/x/player/pagelist" in mark:
            return len(json.loads(base64.b64decode(page))["data"])
    return 0


def quick(ytdlp, link, env):
    probe = subprocess.Popen([ytdlp, *PROBE, link], env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                             start_new_session=True)
    entries = 0
    for line in probe.stdout:
        entries += bool(line.strip())
        if entries == ENTRIES_BEFORE_LISTING:
            os.killpg(probe.pid, signal.SIGTERM)
            break
    probe.stdout.close()
    probe.wait()
    if entries < ENTRIES_BEFORE_LISTING:
        return "%d entries" % entries
    done = subprocess.run([ytdlp, *LISTING, link], env=env, capture_output=True, text=True, timeout=600)
    return "%d parts listed" % listed_parts(done.stdout)


def measure(run, runs):
    times, found = [], None
    for _ in range(runs):
        began = time.monotonic()
        found = run()
        times.append(time.monotonic() - began)
    return statistics.median(times), found


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--ytdlp", default="yt-dlp")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="velmo-bench-parts-") as folder:
        home = pathlib.Path(folder)
        with RunningReplica(home / "media", home / "config"):
            env = dict(os.environ, XDG_CONFIG_HOME=str(home / "config"))
            print("load average %.2f %.2f %.2f; median of %d runs" % (*os.getloadavg(), args.runs))
            for name, video in VIDEOS:
                link = "https://www.bilibili.com/video/" + video
                whole, whole_found = measure(lambda: whole_probe(args.ytdlp, link, env), args.runs)
                fast, fast_found = measure(lambda: quick(args.ytdlp, link, env), args.runs)
                print("%-10s whole probe %6.2f s (%s)   quick %6.2f s (%s)" % (name, whole, whole_found, fast, fast_found))


if __name__ == "__main__":
    main()
