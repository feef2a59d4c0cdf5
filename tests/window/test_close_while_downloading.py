#!/usr/bin/env python3
"""The window closed, or the program asked to end by a signal, while downloads run
(the real window driven through WebDriver, the real yt-dlp on a loopback server
that stalls each download part-way so that it is still running):

- the close asks in the page; 继续下载 keeps the window and the downloads,
  停止并退出 ends them and the program, with no process of their groups left and
  the list's last change in history.json;
- SIGTERM, SIGINT and SIGHUP take the same way out;
- a close right after a finish keeps the new item in history.json."""

import json
import os
import pathlib
import signal
import tempfile
import time
import unittest

import guikit
from guikit import AppCopy, LoopbackServer, WebDriver, wait_until

START = """const [link, done] = [arguments[0], arguments[arguments.length - 1]];
window.api.download(link, false, '').then(done, (error) => done({error: String(error)}));"""
DIALOG = """const d = document.getElementById('close-confirm');
return d.open ? document.getElementById('close-title').textContent : null;"""
# The program keeps the list; a change made through the bridge is answered once it is stored.
SAVE_ITEM = """const [file, done] = [arguments[0], arguments[arguments.length - 1]];
window.api.saveHistory([{file, size: '1.0 MB', time: '08:00:00', folder: '/srv', path: '/srv/' + file}]).then(done, done);"""


def download_runs(pid):
    """yt-dlp processes below `pid` that download (not the probe)."""
    return [child for child in guikit.descendants_of(pid)
            if "--newline" in guikit.command_line(child) and any("yt-dlp" in part for part in guikit.command_line(child))]


class CloseWhileDownloadingTest(unittest.TestCase):
    def setUp(self):
        self.served = pathlib.Path(self.enterContext(tempfile.TemporaryDirectory()))
        self.display = self.enterContext(guikit.xvfb())
        self.app = AppCopy()
        self.addCleanup(self.app.cleanup)

    def start_program(self):
        driver = WebDriver(self.app, self.display)
        self.addCleanup(driver.quit)
        driver.wait_for_page()
        driver.wait_for_tool_check()
        return driver, driver.program()

    def start_two_stalled_downloads(self):
        """Two downloads that stay running; returns the driver, the program, and the jobs' process groups."""
        for name in ("甲.mp4", "乙.mp4"):
            if not (self.served / name).exists():
                guikit.make_sample_video(self.served / name, seconds=20)
        server = self.enterContext(LoopbackServer(self.served, stall_after=100_000))
        driver, program = self.start_program()
        for name in ("甲.mp4", "乙.mp4"):
            answer = driver.execute_async(START, server.url(name))
            self.assertIs(answer.get("ok"), True, answer)
        runs = wait_until(lambda: (lambda r: r if len(r) == 2 else None)(download_runs(program)), 60,
                          "both downloads to run")
        self.addCleanup(guikit.kill_tree, runs)
        groups = {guikit.process_group(pid) for pid in runs}
        self.assertEqual(groups, set(runs), "each download runs in a process group of its own")
        self.assertNotIn(guikit.process_group(program), groups)
        wait_until(lambda: len(list(self.app.default_out.glob("*.part"))) == 2, 30, "both downloads to write")
        return driver, program, groups

    def stored_files(self):
        return [item["file"] for item in json.loads(self.app.history_file.read_text(encoding="utf-8"))]

    def assert_ended_with_everything_stopped(self, program, groups, within):
        wait_until(lambda: not guikit.alive(program), within, "the program to end")
        time.sleep(0.5)
        self.assertEqual(guikit.members_of_groups(groups), [], "a download's process outlived the program")

    def test_the_close_asks_keep_downloading_then_stop_and_quit(self):
        driver, program, groups = self.start_two_stalled_downloads()
        window = guikit.main_window(self.display, program)

        guikit.close_window(self.display, window)
        title = wait_until(lambda: driver.execute(DIALOG), 30, "the page to ask")
        self.assertEqual(title, "还有 2 个下载正在进行")
        self.assertEqual(driver.execute("return document.activeElement.id"), "close-stay")
        driver.click(driver.find("#close-stay"))
        time.sleep(1.5)
        self.assertTrue(guikit.alive(program), "继续下载 ended the program")
        self.assertEqual(len(guikit.members_of_groups(groups)), 2, "继续下载 stopped a download")
        self.assertIsNone(driver.execute(DIALOG))

        # The list changes just before the user stops: that change must reach the file.
        driver.execute_async(SAVE_ITEM, "最后一项.mp4")
        guikit.close_window(self.display, window)
        wait_until(lambda: driver.execute(DIALOG), 30, "the page to ask again")
        driver.click(driver.find("#close-quit"))
        self.assert_ended_with_everything_stopped(program, groups, 30)
        self.assertEqual(self.stored_files(), ["最后一项.mp4"])

    def test_termination_signals_stop_the_downloads_and_end_the_program(self):
        for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=signal.Signals(number).name):
                for part in self.app.default_out.glob("*"):
                    part.unlink()
                driver, program, groups = self.start_two_stalled_downloads()
                driver.execute_async(SAVE_ITEM, signal.Signals(number).name + ".mp4")
                os.kill(program, number)
                self.assert_ended_with_everything_stopped(program, groups, 30)
                self.assertEqual(self.stored_files()[0], signal.Signals(number).name + ".mp4")
                driver.quit()

    def test_a_close_right_after_a_finish_keeps_the_new_item(self):
        guikit.make_sample_video(self.served / "sample.mp4")
        server = self.enterContext(LoopbackServer(self.served))
        driver, program = self.start_program()
        window = guikit.main_window(self.display, program)
        answer = driver.execute_async(START, server.url("sample.mp4"))
        self.assertIs(answer.get("ok"), True, answer)
        wait_until(lambda: driver.execute("return document.querySelectorAll('#items .item').length") == 1, 60,
                   "the download to finish", interval=0.01)
        guikit.close_window(self.display, window)
        wait_until(lambda: not guikit.alive(program), 10, "the program to end")
        self.assertEqual(self.stored_files(), ["sample.mp4"])


if __name__ == "__main__":
    unittest.main()
