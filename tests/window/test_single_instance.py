#!/usr/bin/env python3
"""Two starts of the program from the same folder (so the same history file): the
second brings the first one's window to the front and ends; the one list stays as
it was. A start from another folder runs on its own."""

import json
import pathlib
import unittest

import guikit
from guikit import AppCopy, colour_histogram, main_window, visible_windows, wait_until, x_tool

STORED = [{"file": "早先.mp4", "size": "1.0 MB", "time": "08:00:00", "folder": "/srv", "path": "/srv/早先.mp4"}]


class SingleInstanceTest(unittest.TestCase):
    def setUp(self):
        self.display = self.enterContext(guikit.xvfb())
        self.app = AppCopy()
        self.addCleanup(self.app.cleanup)

    def start(self, app):
        program = app.start(self.display)
        self.addCleanup(guikit.stop, program)
        window = main_window(self.display, program.pid)
        wait_until(lambda: len(colour_histogram(self.display, window)) >= 200, 30, "the page to be drawn",
                   interval=0.5)
        return program, window

    def test_a_second_start_brings_the_first_window_to_the_front_and_ends(self):
        stored = json.dumps(STORED, ensure_ascii=False)
        self.app.history_file.write_text(stored, encoding="utf-8")
        first, window = self.start(self.app)

        x_tool(self.display, "xdotool", "windowunmap", "--sync", str(window))
        self.assertNotIn(window, visible_windows(self.display, first.pid))
        second = self.app.start(self.display)
        self.addCleanup(guikit.stop, second)
        self.assertEqual(second.wait(20), 0)
        wait_until(lambda: window in visible_windows(self.display, first.pid), 30, "the first window to come back")
        self.assertIsNone(first.poll(), "the first program ended")
        self.assertEqual(self.app.history_file.read_text(encoding="utf-8"), stored, "the list was overwritten")

        other = AppCopy(folder_name="other")
        self.addCleanup(other.cleanup)
        separate, _ = self.start(other)
        self.assertIsNone(separate.poll())
        self.assertIsNone(first.poll())


if __name__ == "__main__":
    unittest.main()
