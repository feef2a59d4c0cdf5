#!/usr/bin/env python3
"""Times the flat listing of a 1,000-entry list as the program runs it (the command
line of engine/commands.cpp's list_listing_command) through the site extractor on the
loopback replica of the site, median of --runs runs, with Debian's yt-dlp and the
current release as a managed copy (`python3 FOLDER/__main__.py`): the favourites
folder ml7002 and the collection 5002 (34 pages of 30; the one 2023.03.04 can list).
A release that does not know the list is shown with its error. The runs take turns,
so a change in the machine's load falls on both. The aim is under 5 s a listing.

usage: bench_list_listing.py [--runs 5] [--debian /usr/bin/yt-dlp] [--current ZIPAPP]
"""

import argparse
import json
import os
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "support"))
from site_replica import BIG_LIST_SIZE, RunningReplica  # noqa: E402

PREPARE = ROOT / "tests" / "e2e" / "prepare_managed_ytdlp.py"
LISTING = ["--flat-playlist", "--playlist-end", "5000", "--print", "%(.{url,title,duration,playlist_title})j"]
LISTS = {
    "favourites ml7002": "https://www.bilibili.com/medialist/detail/ml7002",
    "collection 5002": "https://space.bilibili.com/4000001/channel/collectiondetail?sid=5002",
}


def timed(command, env):
    """Seconds the listing took, or the error it ended with."""
    began = time.monotonic()
    done = subprocess.run(command, env=env, capture_output=True, text=True, timeout=300)
    spent = time.monotonic() - began
    if done.returncode != 0:
        errors = [line for line in done.stderr.splitlines() if line.startswith("ERROR:")]
        return errors[-1] if errors else done.stderr[-200:]
    entries = [json.loads(line) for line in done.stdout.splitlines() if line.startswith("{")]
    if len(entries) != BIG_LIST_SIZE:
        raise SystemExit("%s listed %d entries, not %d" % (command, len(entries), BIG_LIST_SIZE))
    return spent


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--debian", default="/usr/bin/yt-dlp")
    parser.add_argument("--current", default=str(ROOT.parent / "shared" / "tools" / "yt-dlp-2026.08.19"))
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="velmo-bench-lists-") as folder:
        home = pathlib.Path(folder)
        subprocess.run([sys.executable, str(PREPARE), args.current, str(home / "managed")], check=True)
        tools = {"debian": [args.debian], "managed": [sys.executable, str(home / "managed" / "__main__.py")]}
        versions = {name: subprocess.run(command + ["--version"], capture_output=True, text=True,
                                         check=True).stdout.strip() for name, command in tools.items()}
        results = {(name, kind): [] for name in tools for kind in LISTS}
        with RunningReplica(home / "media", home / "config"):
            env = dict(os.environ, XDG_CONFIG_HOME=str(home / "config"))
            load = os.getloadavg()
            for _ in range(args.runs):
                for name, command in tools.items():
                    for kind, link in LISTS.items():
                        results[name, kind].append(timed(command + LISTING + [link], env))
    print("load average %.2f %.2f %.2f at the start; median of %d runs; %d entries a list"
          % (*load, args.runs, BIG_LIST_SIZE))
    for (name, kind), found in results.items():
        times = [value for value in found if isinstance(value, float)]
        shown = "%.2f s" % statistics.median(times) if len(times) == len(found) else "not listed: %s" % found[-1]
        print("%-8s %-11s %-18s %s" % (name, versions[name], kind, shown))


if __name__ == "__main__":
    main()
