#!/usr/bin/env python3
"""Measures the window on a private X display (Xvfb):

  start    process start to the page's load event (median of 10 starts);
  memory   PSS of the whole process tree, program and WebKit processes, read from
           /proc/<pid>/smaps_rollup once the page has loaded and settled;
  delay    a script call made on a job thread (ReportChannel::run) to the page
           function running, at 200 calls a second (median and p99).

usage: bench_window.py BUILD_DIR [--runs 10] [--rate 200] [--seconds 10]

The program runs from a temporary copy of BUILD_DIR's velmo, ui.html and icon; the
page copy gets one extra script that reports the load event's time through the
bridge (saveHistory), so nothing in the program is changed for measuring.
"""

import argparse
import json
import os
import pathlib
import shutil
import signal
import statistics
import subprocess
import tempfile
import time

LOAD_HOOK = ("<script>addEventListener('load', () => window.api.saveHistory("
             "{loadedAt: performance.timeOrigin + performance.now()}));</script>")


def start_xvfb():
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x900x24", "-nolisten", "tcp", "-noreset"],
                              pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        return server, ":" + pipe.readline().strip()


def descendants(pid):
    parents = {}
    for entry in pathlib.Path("/proc").iterdir():
        if entry.name.isdigit():
            try:
                stat = (entry / "stat").read_text()
            except OSError:
                continue
            parents.setdefault(int(stat[stat.rindex(")") + 2:].split()[1]), []).append(int(entry.name))
    found, queue = [], [pid]
    while queue:
        for child in parents.get(queue.pop(), []):
            found.append(child)
            queue.append(child)
    return found


def pss_kib(pid):
    try:
        for line in pathlib.Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
            if line.startswith("Pss:"):
                return int(line.split()[1])
    except OSError:
        pass
    return 0


def one_start(build, env, folder):
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    for name in ("velmo", "velmo_icon.ico"):
        shutil.copy2(build / name, folder / name)
    page = (build / "ui.html").read_text(encoding="utf-8")
    (folder / "ui.html").write_text(page.replace("</body>", LOAD_HOOK + "\n</body>", 1), encoding="utf-8")
    history = folder / "history.json"

    started = time.time()
    program = subprocess.Popen([str(folder / "velmo")], env=env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + 60
        while not history.exists():
            if time.monotonic() > deadline or program.poll() is not None:
                raise RuntimeError("the page did not load")
            time.sleep(0.002)
        loaded_at = json.loads(history.read_text())["loadedAt"] / 1000
        time.sleep(2)  # let the page settle before reading memory
        tree = [program.pid] + descendants(program.pid)
        memory = sum(pss_kib(pid) for pid in tree)
        return (loaded_at - started) * 1000, memory / 1024
    finally:
        helpers = descendants(program.pid)
        program.terminate()
        program.wait()
        for pid in helpers:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build", type=pathlib.Path)
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--rate", type=int, default=200)
    parser.add_argument("--seconds", type=int, default=10)
    args = parser.parse_args()
    build = args.build.resolve()

    xvfb, display = start_xvfb()
    scratch = pathlib.Path(tempfile.mkdtemp(prefix="velmo-bench-"))
    try:
        home = scratch / "home"
        home.mkdir()
        env = dict(os.environ, DISPLAY=display, HOME=str(home), XDG_RUNTIME_DIR=str(scratch), NO_AT_BRIDGE="1",
                   XDG_CACHE_HOME=str(home / ".cache"), XDG_CONFIG_HOME=str(home / ".config"),
                   XDG_DATA_HOME=str(home / ".local/share"))
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        one_start(build, env, scratch / "warm-up")  # fills the disk cache; not counted
        runs = [one_start(build, env, scratch / f"run{i}") for i in range(args.runs)]
        starts = [start for start, _ in runs]
        memory = [mib for _, mib in runs]
        print(f"start to load event: median {statistics.median(starts):.0f} ms "
              f"(min {min(starts):.0f}, max {max(starts):.0f}, {args.runs} starts)")
        print(f"PSS of the process tree: median {statistics.median(memory):.0f} MiB "
              f"(min {min(memory):.0f}, max {max(memory):.0f})")

        delay = subprocess.run([str(build / "bench/window/velmo_js_delay_bench"), str(scratch / "delay"),
                                str(args.rate), str(args.seconds)], env=env, capture_output=True, text=True,
                               timeout=args.seconds + 120, cwd=scratch)
        if delay.returncode != 0:
            raise RuntimeError("delay bench failed: " + delay.stderr)
        result = json.loads(delay.stdout)
        print(f"ReportChannel::run on a job thread to the page function, {args.rate} calls/s: median {result['median_ms']:.2f} ms, "
              f"p99 {result['p99_ms']:.2f} ms, max {result['max_ms']:.2f} ms ({result['calls']} calls)")
    finally:
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
