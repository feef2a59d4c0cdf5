#!/usr/bin/env python3
"""The list of finished downloads as the program keeps it, in the real window driven
through WebDriver: a long stored list is shown a page at a time and searched whole,
a stored list that does not read is kept aside and the page says where, and the close
neither asks the page for its saves nor waits for them."""

import json
import unittest

import guikit
from guikit import AppCopy, WebDriver, wait_until

SHOWN = "return [...document.querySelectorAll('#items .item-file')].map((file) => file.textContent)"
SCROLL_TO_END = """const list = document.getElementById('items');
list.scrollTop = list.scrollHeight;"""
# A page function the close of an older program called: here it leaves a mark in the
# list and never settles, so a close that still asked would store the mark.
ASKED_AT_CLOSE = """window.flushHistory = () => {
  window.api.saveHistory([{file: 'asked at close'}]);
  return new Promise(() => {});
};"""


def stored_items(count):
    return [{"file": f"第{i}集.mp4", "size": "1.0 MB", "time": "08:00:00", "folder": "/srv",
             "path": f"/srv/第{i}集.mp4"} for i in range(count)]


class HistoryKeptByTheProgramTest(unittest.TestCase):
    def setUp(self):
        self.display = self.enterContext(guikit.xvfb())
        self.app = AppCopy()
        self.addCleanup(self.app.cleanup)

    def start_program(self):
        driver = WebDriver(self.app, self.display)
        self.addCleanup(driver.quit)
        driver.wait_for_page()
        return driver, driver.program()

    def close_and_wait_for_exit(self, pid):
        guikit.close_window(self.display, guikit.main_window(self.display, pid))
        wait_until(lambda: not guikit.alive(pid), 30, "the program to end after its window was closed")

    def test_a_long_list_is_paged_searched_and_left_alone_by_the_close(self):
        written = json.dumps(stored_items(450), ensure_ascii=False, indent=1)
        self.app.history_file.write_text(written, encoding="utf-8")
        driver, program = self.start_program()
        wait_until(lambda: len(driver.execute(SHOWN)) == 200, 30, "the first page of the list")
        self.assertEqual(driver.execute("return document.getElementById('count').textContent"), "450")
        self.assertEqual(driver.execute(SHOWN)[:2], ["第0集.mp4", "第1集.mp4"])
        for shown in (400, 450):
            driver.execute(SCROLL_TO_END)
            wait_until(lambda n=shown: len(driver.execute(SHOWN)) == n, 30, f"{shown} items shown")
        self.assertEqual(driver.execute(SHOWN)[-1], "第449集.mp4")

        search = driver.find("#list-search")
        driver.click(search)
        driver.type(search, "第44")
        wait_until(lambda: len(driver.execute(SHOWN)) == 11, 30, "the search's items")
        self.assertEqual(driver.execute(SHOWN)[:2], ["第44集.mp4", "第440集.mp4"])

        driver.execute(ASKED_AT_CLOSE)
        self.close_and_wait_for_exit(program)
        self.assertEqual(self.app.history_file.read_text(encoding="utf-8"), written,
                         "the close asked the page, or the list was written without a change")

    def test_a_list_that_does_not_read_is_kept_aside_and_the_page_says_where(self):
        broken = b"\xef\xbb\xbf" + json.dumps(stored_items(3)).encode()
        self.app.history_file.write_bytes(broken)
        driver, program = self.start_program()
        told = wait_until(lambda: driver.execute(
            "const m = document.getElementById('list-kept-aside'); return m.hidden ? null : m.textContent"), 30,
            "the page to say where the list was kept")
        aside = [path for path in self.app.folder.iterdir() if path.name.startswith("history.json.broken-")]
        self.assertEqual(len(aside), 1)
        self.assertEqual(aside[0].read_bytes(), broken)
        self.assertEqual(told, f"已保存的下载记录无法读取，已另存为 {aside[0]}，列表从空开始")
        self.assertEqual(driver.execute(SHOWN), [])
        self.assertFalse(self.app.history_file.exists())
        self.close_and_wait_for_exit(program)
        self.assertEqual(aside[0].read_bytes(), broken)


if __name__ == "__main__":
    unittest.main()
