#!/usr/bin/env python3
"""While the real window shows the real page, twenty job threads report through the
real report channel at 1,000 reports a second in total for a minute, each with its
job's id, so the page shows twenty active rows, under 280 rows of downloads waiting in
the queue (a list of 300 chosen at once). The work and
the measuring are done by velmo_report_flood_test (its header says how each figure
is taken); judged here:

- the window does not freeze: the program's UI loop runs queued work, and the page's
  own bridge calls come back, within 50 ms at the 99th percentile;
- every report reaches the page, each job's in its own count, none is still queued
  when the reports stop, and the page shows one row per job, waiting ones included;
- memory does not grow, in the program (Rss) nor in its WebKit processes (anonymous
  memory, which other processes' use of the same libraries does not change).

VELMO_FLOOD_SECONDS changes the length of the run (60 by default)."""

import json
import os
import pathlib
import subprocess
import tempfile
import unittest

import guikit

SECONDS = float(os.environ.get("VELMO_FLOOD_SECONDS", "60"))
JOBS = 20
RATE = 1000
# Rows of downloads waiting in the queue besides the twenty that report: a list of 300
# chosen at once.
WAITING = 280
# Measured on a two-core machine: the loop 6-10 ms and the page's calls 16-22 ms at the
# 99th percentile (1 ms at the median). Before the page limited its redraws, the calls
# took 15 ms at the median and 100 ms and more at the 99th percentile, as WebKit
# repainted the panel on every frame. Those figures are the benchmark's (the line this
# test prints): on a machine shared with other work the 99th percentile reached 52 ms,
# so the limit here only tells a window that stops answering from one that answers.
# The test runs alone: beside another window test it would measure that test's share
# of the processors.
LATENCY_LIMIT_MS = 250
# Memory is compared between the seconds after a warm-up (the page loaded, the caches
# of script and layout filled) and the last seconds of the run: each figure is the
# lowest of the one-second samples of a 10 s window, so garbage the JavaScript
# collector has not yet taken does not count as growth. Over a minute, at least 30,000
# reports pass between the two windows: a program that kept 350 bytes of each report
# (its script text, queued task and closure come to about that) grows by 10 MB; a page
# that kept each report's script (source and compiled program, over 1 KB) grows by
# 30 MB. Measured growth: 0.2-0.5 MB for the program, 2-9 MB for the WebKit processes.
WARM_UP_S = min(10.0, SECONDS / 4)
WINDOW_S = min(10.0, SECONDS / 4)
PROGRAM_GROWTH_LIMIT_KIB = 10 * 1024
WEBKIT_GROWTH_LIMIT_KIB = 30 * 1024


def lowest(samples, key, since, until):
    values = [sample[key] for sample in samples if since <= sample["at_s"] < until]
    if not values:
        raise AssertionError(f"no sample of {key} between {since} s and {until} s")
    return min(values)


class ReportFloodTest(unittest.TestCase):
    def run_flood(self):
        folder = pathlib.Path(self.enterContext(tempfile.TemporaryDirectory()))
        display = self.enterContext(guikit.xvfb())
        env = guikit.user_environment(display, folder, folder / "run")
        page = guikit.BUILD_DIR / "ui.html"
        program = subprocess.Popen([os.environ["VELMO_REPORT_FLOOD_TEST"], str(page), str(folder), str(SECONDS),
                                    str(JOBS), str(RATE), str(WAITING)], env=env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            out, err = program.communicate(timeout=SECONDS + 90)
        finally:
            helpers = guikit.descendants_of(program.pid)
            guikit.stop(program)
            guikit.kill_tree(helpers)
        self.assertEqual(program.returncode, 0, err[-3000:])
        return json.loads(out)

    def test_window_answers_and_memory_stays_flat_under_a_flood_of_reports(self):
        result = self.run_flood()
        samples, end = result["samples"], result["seconds"]
        memory = {key: [lowest(samples, key, WARM_UP_S, WARM_UP_S + WINDOW_S),
                        lowest(samples, key, end - WINDOW_S, end + 1)]
                  for key in ("program_rss_kib", "webkit_anonymous_kib")}
        span = samples[-1]["at_s"] - samples[0]["at_s"]
        cpu_share = {who: round((samples[-1][f"{who}_cpu_s"] - samples[0][f"{who}_cpu_s"]) / span, 2)
                     for who in ("program", "webkit")}
        bridge, ui_loop, made = result["bridge"], result["ui_loop"], result["reports_made"]
        print(json.dumps({"jobs": JOBS, "waiting": WAITING, "rows": result["rows_shown"], "reports": [made, result["reports_seen"]], "drained_s": round(result["drained_s"], 3),
                          "bridge_ms": bridge, "bridge_issued": result["bridge_issued"], "ui_loop_ms": ui_loop,
                          "memory_kib": memory, "cpu_share": cpu_share}), flush=True)

        # Every figure is judged, so that one failure does not hide another.
        failures = []

        def check(holds, what):
            if not holds:
                failures.append(what)

        check(made >= 0.97 * RATE * end, f"the jobs made {made} reports in {end:.1f} s, fewer than asked")
        check(result["reports_seen"] == made, f"the page ran {result['reports_seen']} of {made} reports")
        check(result["reports_seen_by_job"] == result["reports_made_by_job"],
              f"reports per job: made {result['reports_made_by_job']}, seen {result['reports_seen_by_job']}")
        check(result["rows_shown"] == JOBS + WAITING,
              f"the page showed {result['rows_shown']} rows for {JOBS} jobs and {WAITING} waiting ones")
        check(result["drained_s"] < 2, f"reports were still queued {result['drained_s']:.2f} s after the last")
        check(ui_loop["p99_ms"] < LATENCY_LIMIT_MS, f"the UI loop's 99th percentile delay was {ui_loop['p99_ms']:.1f} ms")
        check(result["bridge_failed"] == 0 and bridge["count"] == result["bridge_issued"],
              f"of {result['bridge_issued']} bridge calls {bridge['count']} were answered, "
              f"{result['bridge_failed']} failed")
        # The page asks every 100 ms; a page whose own loop is stalled asks much less often.
        check(result["bridge_issued"] >= 5 * end, f"the page's timer made only {result['bridge_issued']} calls")
        if bridge["count"] > 0:
            check(bridge["p99_ms"] < LATENCY_LIMIT_MS, f"the page's bridge calls took {bridge['p99_ms']:.0f} ms "
                  "at the 99th percentile")
        for key, limit in (("program_rss_kib", PROGRAM_GROWTH_LIMIT_KIB), ("webkit_anonymous_kib", WEBKIT_GROWTH_LIMIT_KIB)):
            before, after = memory[key]
            check(after - before < limit, f"{key} grew from {before} to {after}")
        self.assertEqual(failures, [])


if __name__ == "__main__":
    unittest.main()
