#!/usr/bin/env python3
"""A person types a link into the real window (xdotool: keys into the focused
field), presses Enter, and closes the window while yt-dlp is still downloading:
the program ends at once and does not stop the download tool.

The server stalls the download part-way, so yt-dlp sits waiting without printing;
a yt-dlp that prints after the program has gone dies of the closed pipe, which
would say nothing about the program."""

import pathlib
import tempfile
import time
import unittest

import guikit
from guikit import AppCopy, LoopbackServer, alive, colour_histogram, main_window, wait_until, x_tool


def download_runs(pid):
    """yt-dlp processes below `pid` that download (not the probe)."""
    return [child for child in guikit.descendants_of(pid)
            if "--newline" in guikit.command_line(child) and any("yt-dlp" in part for part in guikit.command_line(child))]


class CloseWhileDownloadingTest(unittest.TestCase):
    def test_closing_the_window_ends_the_program_and_leaves_the_download_running(self):
        served = pathlib.Path(self.enterContext(tempfile.TemporaryDirectory()))
        guikit.make_sample_video(served / "clip.mp4", seconds=20)
        display = self.enterContext(guikit.xvfb())
        server = self.enterContext(LoopbackServer(served, stall_after=100_000))
        app = AppCopy()
        self.addCleanup(app.cleanup)
        program = app.start(display)
        self.addCleanup(guikit.stop, program)

        window = main_window(display, program.pid)
        wait_until(lambda: len(colour_histogram(display, window)) >= 200, 30, "the page to be drawn", interval=0.5)
        # The link field has the focus when the page opens; keys go to the window under the pointer.
        x_tool(display, "xdotool", "mousemove", "--window", str(window), "400", "400")
        x_tool(display, "xdotool", "type", "--delay", "5", server.url("clip.mp4"))
        x_tool(display, "xdotool", "key", "Return")

        downloads = wait_until(lambda: download_runs(program.pid), 60, "yt-dlp to start downloading")
        left_behind = downloads + [pid for d in downloads for pid in guikit.descendants_of(d)]
        self.addCleanup(guikit.kill_tree, left_behind)
        part_file = app.default_out / "clip.mp4.part"
        wait_until(part_file.exists, 30, "the download to write its first bytes")

        guikit.close_window(display, window)
        closed_at = time.monotonic()
        self.assertEqual(program.wait(10), 0)
        self.assertLess(time.monotonic() - closed_at, 3, "the program waited for its jobs")
        time.sleep(1)
        self.assertTrue(all(alive(pid) for pid in downloads), "yt-dlp was stopped with the program")
        self.assertEqual(server.seen()[-1], "/clip.mp4")


if __name__ == "__main__":
    unittest.main()
