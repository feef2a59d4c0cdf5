#!/usr/bin/env python3
"""Times reaching the chooser for a 100-episode bangumi season against a 100-entry
collection: the flat listing as the program runs it (list_listing_command's line),
through the site extractor on the loopback replica of the site, median of --runs
runs, with Debian's yt-dlp and the current release as a managed copy (`python3
FOLDER/__main__.py`). The season is md28481000 and ss48100 (the same 100 episodes;
2023.03.04 reads an ss link as one video, the first episode); the collection is the
first 100 entries of collection 5002 (--playlist-end 100: four pages of 30, as a
100-entry collection takes). Each listing's requests to the replica are counted
too. The runs take turns, so a change in the machine's load falls on all of them.

usage: bench_season_listing.py [--runs 5] [--debian /usr/bin/yt-dlp] [--current ZIPAPP]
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
from site_replica import RunningReplica  # noqa: E402

PREPARE = ROOT / "tests" / "e2e" / "prepare_managed_ytdlp.py"
ENTRIES = 100
TEMPLATE = "%(.{url,webpage_url,playlist_index,title,duration,playlist_title})j"
LISTS = {
    "season md28481000": ("https://www.bilibili.com/bangumi/media/md28481000", 5000),
    "season ss48100": ("https://www.bilibili.com/bangumi/play/ss48100", 5000),
    "collection 5002": ("https://space.bilibili.com/4000001/channel/collectiondetail?sid=5002", ENTRIES),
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
    # 2023.03.04 reads an ss link as the season's first episode.
    return spent if len(entries) == ENTRIES else "printed %d lines, not %d" % (len(entries), ENTRIES)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--debian", default="/usr/bin/yt-dlp")
    parser.add_argument("--current", default=str(ROOT.parent / "shared" / "tools" / "yt-dlp-2026.08.19"))
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="velmo-bench-seasons-") as folder:
        home = pathlib.Path(folder)
        subprocess.run([sys.executable, str(PREPARE), args.current, str(home / "managed")], check=True)
        tools = {"debian": [args.debian], "managed": [sys.executable, str(home / "managed" / "__main__.py")]}
        versions = {name: subprocess.run(command + ["--version"], capture_output=True, text=True,
                                         check=True).stdout.strip() for name, command in tools.items()}
        results = {(name, kind): [] for name in tools for kind in LISTS}
        requests = {}
        with RunningReplica(home / "media", home / "config") as replica:
            env = dict(os.environ, XDG_CONFIG_HOME=str(home / "config"))
            load = os.getloadavg()
            for _ in range(args.runs):
                for name, command in tools.items():
                    for kind, (link, end) in LISTS.items():
                        before = len(replica.requests())
                        listing = ["--flat-playlist", "--playlist-end", str(end), "--print", TEMPLATE, link]
                        results[name, kind].append(timed(command + listing, env))
                        requests[name, kind] = len(replica.requests()) - before
    print("load average %.2f %.2f %.2f at the start; median of %d runs; %d entries a list"
          % (*load, args.runs, ENTRIES))
    for (name, kind), found in results.items():
        times = [value for value in found if isinstance(value, float)]
        shown = "%.2f s" % statistics.median(times) if len(times) == len(found) else "not listed: %s" % found[-1]
        print("%-8s %-11s %-18s %2d requests  %s" % (name, versions[name], kind, requests[name, kind], shown))


if __name__ == "__main__":
    main()
