#!/usr/bin/env python3
"""Compares, in one run, how long yt-dlp takes as the program runs it: `--version`
(the start-up tool check) and the probe of a one-part video through the site
extractor on the loopback replica of the site, median of --runs runs each, with

  debian   Debian's yt-dlp (compiled modules in dist-packages);
  managed  the current release as a managed copy: the zipapp extracted into a folder
           and compiled once, run as `python3 FOLDER/__main__.py`;
  zipapp   the same zipapp run as it is (every start compiles what it imports).

The runs of the three take turns, so a change in the machine's load falls on all of
them. It prints the time the managed copy took to prepare and the load average.

usage: bench_ytdlp_start.py [--runs 7] [--debian /usr/bin/yt-dlp] [--current ZIPAPP]
"""

import argparse
import os
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "support"))
from site_replica import RunningReplica  # noqa: E402

PREPARE = ROOT / "tests" / "e2e" / "prepare_managed_ytdlp.py"
PROBE = ["--skip-download", "--print", "%(title)s|%(duration)s|%(resolution)s"]  # engine/commands.cpp
LINK = "https://www.bilibili.com/video/BV1oNe4y1P7a"
EXPECTED_PROBE = "单集测试视频|3.001|640x360"


def timed(command, env, expected):
    began = time.monotonic()
    done = subprocess.run(command, env=env, capture_output=True, text=True, timeout=300)
    spent = time.monotonic() - began
    if done.returncode != 0 or done.stdout.strip() != expected:
        raise SystemExit("%s printed %r (exit %d): %s" % (command, done.stdout, done.returncode, done.stderr[-500:]))
    return spent


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--debian", default="/usr/bin/yt-dlp")
    parser.add_argument("--current", default=str(ROOT.parent / "shared" / "tools" / "yt-dlp-2026.08.19"))
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="velmo-bench-ytdlp-") as folder:
        home = pathlib.Path(folder)
        began = time.monotonic()
        subprocess.run([sys.executable, str(PREPARE), args.current, str(home / "managed")], check=True)
        prepared = time.monotonic() - began
        tools = {
            "debian": [args.debian],
            "managed": [sys.executable, str(home / "managed" / "__main__.py")],
            "zipapp": [sys.executable, args.current],
        }
        versions = {name: subprocess.run(command + ["--version"], capture_output=True, text=True,
                                         check=True).stdout.strip() for name, command in tools.items()}
        times = {(name, what): [] for name in tools for what in ("version", "probe")}
        with RunningReplica(home / "media", home / "config"):
            env = dict(os.environ, XDG_CONFIG_HOME=str(home / "config"))
            load = os.getloadavg()
            for _ in range(args.runs):
                for name, command in tools.items():
                    times[name, "version"].append(timed(command + ["--version"], env, versions[name]))
                    times[name, "probe"].append(timed(command + PROBE + [LINK], env, EXPECTED_PROBE))
    print("load average %.2f %.2f %.2f at the start; median of %d runs; managed copy prepared in %.1f s"
          % (*load, args.runs, prepared))
    print("%-8s %-11s %10s %10s" % ("yt-dlp", "version", "--version", "probe"))
    for name in tools:
        print("%-8s %-11s %8.2f s %8.2f s" % (name, versions[name], statistics.median(times[name, "version"]),
                                             statistics.median(times[name, "probe"])))


if __name__ == "__main__":
    main()
