#!/usr/bin/env python3
"""A person downloads through the real window (driven through WebDriver), closes
it as a window manager's close button does, starts the program again from the
same folder, and finds the finished item listed: the list went to history.json
beside the executable and came back from there, with no second download."""

import json
import pathlib
import tempfile
import unittest

import guikit
from guikit import AppCopy, LoopbackServer, WebDriver, wait_until

# Each rendered item of the page's list: its file name and the path its open button names.
LISTED_ITEMS = """return [...document.querySelectorAll('#items .item-open')].map((button) => ({
  file: button.querySelector('.item-file').textContent, path: button.title }))"""


class HistorySurvivesRestartTest(unittest.TestCase):
    def setUp(self):
        served = pathlib.Path(self.enterContext(tempfile.TemporaryDirectory()))
        guikit.make_sample_video(served / "sample.mp4")
        self.display = self.enterContext(guikit.xvfb())
        self.server = self.enterContext(LoopbackServer(served))
        self.app = AppCopy()
        self.addCleanup(self.app.cleanup)

    def start_program(self):
        """A WebDriver session on a fresh start of the program; returns it and the program's pid."""
        driver = WebDriver(self.app, self.display)
        self.addCleanup(driver.quit)
        driver.wait_for_page()
        driver.wait_for_tool_check()
        return driver, driver.program()

    def listed(self, driver):
        return driver.execute(LISTED_ITEMS)

    def close_and_wait_for_exit(self, pid):
        window = guikit.main_window(self.display, pid)
        guikit.close_window(self.display, window)
        wait_until(lambda: not guikit.alive(pid), 30, "the program to end after its window was closed")

    def stored_history(self):
        if not self.app.history_file.exists():
            return None
        return json.loads(self.app.history_file.read_text(encoding="utf-8"))

    def test_finished_item_is_listed_after_a_restart(self):
        expected_path = str(self.app.default_out / "sample.mp4")

        # First run: paste the link and start; the folder is the default the page shows.
        driver, program = self.start_program()
        wait_until(lambda: driver.execute("return document.getElementById('folder').value"), 30,
                   "the page to show the default folder")
        link = driver.find("#link")
        driver.click(link)
        driver.type(link, self.server.url("sample.mp4"))
        driver.click(driver.find("#start"))
        try:
            wait_until(lambda: self.listed(driver), 120, "the finished item in the list", interval=0.5)
        except AssertionError as failure:
            raise AssertionError(f"{failure}; the page shows {driver.page_state()}") from None
        self.assertEqual(self.listed(driver), [{"file": "sample.mp4", "path": expected_path}])
        self.assertTrue(pathlib.Path(expected_path).is_file())
        # The page saves its list through the bridge after it shows the item; that
        # save is asynchronous, so the item is awaited in the file before closing.
        stored = wait_until(self.stored_history, 10, "the item in history.json")
        self.assertEqual([(item["file"], item["path"]) for item in stored], [("sample.mp4", expected_path)])
        self.assertEqual(stored[0]["folder"], str(self.app.default_out))
        self.close_and_wait_for_exit(program)
        written = self.app.history_file.read_bytes()
        # yt-dlp asks for the file more than once in one download (probe, then download).
        requests = self.server.seen()
        self.assertEqual(set(requests), {"/sample.mp4"})

        # Second run from the same folder: the item comes back from the file alone.
        driver, program = self.start_program()
        wait_until(lambda: self.listed(driver), 20, "the stored item in the list")
        self.assertEqual(self.listed(driver), [{"file": "sample.mp4", "path": expected_path}])
        self.assertEqual(driver.execute("return document.getElementById('count').textContent"), "1")
        # No job reported anything: the progress card still shows its opening text.
        self.assertEqual(driver.execute("return [document.getElementById('pct').textContent, "
                                        "document.getElementById('phase').textContent]"), ["0%", "尚未开始下载"])
        self.assertEqual(self.server.seen(), requests, "the second run downloaded again")
        # The start-up tool check may be asking yt-dlp its version; nothing else runs it.
        self.assertEqual([pid for pid in guikit.descendants_of(program)
                          if any("yt-dlp" in part for part in guikit.command_line(pid))
                          and "--version" not in guikit.command_line(pid)], [])
        self.close_and_wait_for_exit(program)
        # Loading the list does not rewrite it.
        self.assertEqual(self.app.history_file.read_bytes(), written)
        self.assertEqual(sorted(path.name for path in self.app.default_out.iterdir()), ["sample.mp4"])


if __name__ == "__main__":
    unittest.main()
