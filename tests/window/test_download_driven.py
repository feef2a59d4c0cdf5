#!/usr/bin/env python3
"""A person downloads through the real window (driven through WebDriver): types a
link served on loopback, picks a folder and the mode, starts, and sees the finished
item appear; real yt-dlp and ffmpeg do the work."""

import json
import pathlib
import tempfile
import unittest

import guikit
from guikit import AppCopy, LoopbackServer, WebDriver, wait_until


class DownloadDrivenTest(unittest.TestCase):
    def setUp(self):
        served = pathlib.Path(self.enterContext(tempfile.TemporaryDirectory()))
        self.video = served / "sample.mp4"
        guikit.make_sample_video(self.video)
        self.display = self.enterContext(guikit.xvfb())
        self.server = self.enterContext(LoopbackServer(served))
        self.app = AppCopy()
        self.addCleanup(self.app.cleanup)
        self.driver = WebDriver(self.app, self.display)
        self.addCleanup(self.driver.quit)
        self.driver.wait_for_page()
        self.driver.wait_for_tool_check()
        self.out = self.app.root / "输出 文件夹"

    def finished_files(self):
        return self.driver.execute(
            "return [...document.querySelectorAll('#items .item-file')].map((e) => e.textContent)")

    def download(self, mode, expected_file):
        d = self.driver
        d.click(d.find(mode))
        folder = d.find("#folder")
        d.clear(folder)
        d.type(folder, str(self.out))
        link = d.find("#link")
        d.click(link)
        d.type(link, self.server.url("sample.mp4"))
        d.click(d.find("#start"))
        wait_until(lambda: expected_file in self.finished_files(), 120, f"{expected_file} in the list", interval=0.5)

    def test_video_then_audio_only(self):
        self.download("#mode-video", "sample.mp4")
        result = self.out / "sample.mp4"
        self.assertEqual(result.stat().st_size, self.video.stat().st_size)
        # The finished download's row has left the active list.
        wait_until(lambda: self.driver.execute("return document.querySelectorAll('#jobs .job').length") == 0, 30,
                   "the row to leave", interval=0.05)
        self.assertEqual(self.driver.execute("return document.getElementById('link').value"), "")

        self.download("#mode-audio", "sample.mp3")
        self.assertGreater((self.out / "sample.mp3").stat().st_size, 0)
        self.assertEqual(self.finished_files()[:2], ["sample.mp3", "sample.mp4"])

        # The page handed its list to the program, which keeps it beside itself.
        stored = wait_until(lambda: json.loads(self.app.history_file.read_text(encoding="utf-8"))
                            if self.app.history_file.exists() else None, 10, "the history file")
        self.assertEqual([item["file"] for item in stored[:2]], ["sample.mp3", "sample.mp4"])
        self.assertEqual(stored[1]["folder"], str(self.out))
        self.assertEqual(stored[1]["path"], str(self.out / "sample.mp4"))
        self.assertEqual(set(self.server.seen()), {"/sample.mp4"})


if __name__ == "__main__":
    unittest.main()
