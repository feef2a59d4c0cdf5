#!/usr/bin/env python3
"""A person downloads two of the three parts of a video through the real window
(driven through WebDriver): types the bare BV id, is asked which parts to download,
leaves out part 2, and sees the two finished items appear. The real yt-dlp and its
site extractor fetch them from the loopback replica of the site."""

import pathlib
import sys
import unittest

import guikit
from guikit import AppCopy, WebDriver, wait_until

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "support"))
from site_replica import RunningReplica  # noqa: E402

THREE_PARTS = "BV1tHr4e3P7a"
FIRST = "三集测试视频 p01 第一集 开场.mp4"
THIRD = "三集测试视频 p03 第三集 结尾.mp4"


class SitePartsDrivenTest(unittest.TestCase):
    def setUp(self):
        self.display = self.enterContext(guikit.xvfb())
        self.app = AppCopy()
        self.addCleanup(self.app.cleanup)
        # The program's children read yt-dlp's user configuration from the app's home.
        media = guikit.BUILD_DIR / "tests" / "e2e" / "media-replica"
        self.replica = self.enterContext(RunningReplica(media, self.app.home / ".config", rate=200000))
        self.driver = WebDriver(self.app, self.display)
        self.addCleanup(self.driver.quit)
        self.driver.wait_for_page()
        self.driver.wait_for_tool_check()
        self.out = self.app.root / "分集 输出"

    def finished_files(self):
        return self.driver.execute(
            "return [...document.querySelectorAll('#items .item-file')].map((e) => e.textContent)")

    def test_parts_one_and_three(self):
        d = self.driver
        folder = d.find("#folder")
        d.clear(folder)
        d.type(folder, str(self.out))
        link = d.find("#link")
        d.click(link)
        d.type(link, THREE_PARTS)
        d.click(d.find("#start"))
        wait_until(lambda: d.execute("return document.getElementById('parts').open"), 120, "the parts dialog",
                   interval=0.5)
        titles = d.execute("return [...document.querySelectorAll('#parts-items .part-title')].map((e) => e.textContent)")
        self.assertEqual(titles, [name[:-len(".mp4")] for name in (FIRST, "三集测试视频 p02 第二集 中段.mp4", THIRD)])
        d.click(d.find("#parts-items li:nth-child(2) input"))
        d.click(d.find("#parts-start"))
        wait_until(lambda: {FIRST, THIRD} <= set(self.finished_files()), 180, "both parts in the list", interval=0.5)
        self.assertEqual(sorted(p.name for p in self.out.iterdir()), sorted([FIRST, THIRD]))
        fetched = [r for r in self.replica.requests() if r.startswith("upos-sz-mirrorcos.bilivideo.com /" + THREE_PARTS)]
        self.assertTrue(any("/%s/1/" % THREE_PARTS in r for r in fetched))
        self.assertTrue(any("/%s/3/" % THREE_PARTS in r for r in fetched))
        self.assertFalse(any("/%s/2/" % THREE_PARTS in r for r in fetched))


if __name__ == "__main__":
    unittest.main()
