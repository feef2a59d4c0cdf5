#!/usr/bin/env python3
"""The tools as a person sees them in the real window: stand-in yt-dlp and ffmpeg
placed beside the program (an old yt-dlp, one that hangs on --version, no ffmpeg
anywhere), and the real Debian yt-dlp and ffmpeg. Getting Velmo's own yt-dlp cannot
reach the release host here: the page says so and the found yt-dlp stays in use."""

import datetime
import os
import pathlib
import tempfile
import unittest

import guikit
from guikit import AppCopy, WebDriver, wait_until

TODAY = datetime.date.today()
OLD = "2023.01.15"
NEW = (TODAY - datetime.timedelta(days=2)).strftime("%Y.%m.%d")

FAKE_FFMPEG = "#!/bin/sh\necho 'ffmpeg version 6.1.1 Copyright (c) 2000-2023 the FFmpeg developers'\n"

OLD_YTDLP = f"#!/bin/sh\necho {OLD}\n"

SHOWN = """
const $ = (id) => document.getElementById(id);
return {
  line: $('tools-line').textContent,
  banner: $('tools-banner').hidden ? null : $('tools-banner').dataset.states,
  summary: $('tools-update-summary').hidden ? null : $('tools-update-summary').textContent,
  log: $('tools-update-log').hidden ? null : $('tools-update-log').textContent
};
"""


def write_tool(folder, name, text):
    path = pathlib.Path(folder) / name
    path.write_text(text, encoding="utf-8")
    path.chmod(0o755)


class ToolsTest(unittest.TestCase):
    def setUp(self):
        self.display = self.enterContext(guikit.xvfb())

    def open(self, tools, path=None):
        app = AppCopy()
        self.addCleanup(app.cleanup)
        for name, text in tools.items():
            write_tool(app.folder, name, text)
        if path is not None:
            environment = app.environment
            app.environment = lambda display: dict(environment(display), PATH=path)
        driver = WebDriver(app, self.display)
        self.addCleanup(driver.quit)
        driver.wait_for_page()
        return driver

    def shown(self, driver):
        return driver.execute(SHOWN)

    def wait_for_line(self, driver, prefix, timeout=30):
        return wait_until(lambda: (lambda s: s if s["line"].startswith(prefix) else None)(self.shown(driver)),
                          timeout, f"the header line to start with {prefix!r}", interval=0.2)

    def test_old_ytdlp_beside_the_program(self):
        d = self.open({"yt-dlp": OLD_YTDLP, "ffmpeg": FAKE_FFMPEG})
        shown = self.wait_for_line(d, "yt-dlp " + OLD)
        self.assertEqual(shown["line"], f"yt-dlp {OLD} · 系统 · ffmpeg 6.1.1")
        self.assertEqual(shown["banner"], "ytdlp-old")
        age = (TODAY - datetime.date(2023, 1, 15)).days
        self.assertEqual(d.execute("return document.querySelector('#tools-notices h3').textContent"),
                         f"yt-dlp 已经 {age} 天没有更新")
        self.assertEqual(d.execute("return document.getElementById('tools-update').textContent"), "更新 yt-dlp")

    def test_ytdlp_that_hangs_and_no_ffmpeg_anywhere(self):
        # PATH holds only the driver: no ffmpeg for the program to find.
        only_driver = self.enterContext(tempfile.TemporaryDirectory())
        os.symlink("/usr/bin/WebKitWebDriver", pathlib.Path(only_driver) / "WebKitWebDriver")
        d = self.open({"yt-dlp": "#!/bin/sh\nexec /bin/sleep 120\n"}, path=only_driver)
        # The page is usable while the check waits for the tool.
        self.assertEqual(self.shown(d)["line"], "正在检查工具…")
        link = d.find("#link")
        d.type(link, "BV1xx411c7mD")
        self.assertEqual(d.execute("return document.getElementById('link').value"), "BV1xx411c7mD")
        shown = self.wait_for_line(d, "yt-dlp 未找到", timeout=60)
        self.assertEqual(shown["line"], "yt-dlp 未找到 · ffmpeg 未找到")
        self.assertEqual(shown["banner"], "ytdlp-missing ffmpeg-missing")
        details = d.execute("return [...document.querySelectorAll('.tools-notice-detail')].map((e) => e.textContent)")
        self.assertEqual(details[0], "命令超过 20 秒未结束，已终止: " + str(pathlib.Path(d.app.folder) / "yt-dlp"))
        self.assertEqual(details[1], "找不到 ffmpeg")

    def test_real_debian_tools_and_getting_velmos_own_without_network(self):
        d = self.open({})
        shown = self.wait_for_line(d, "yt-dlp 20")
        self.assertRegex(shown["line"], r"^yt-dlp \d{4}\.\d{2}\.\d{2}\S* · 系统 · ffmpeg 5\.\d+(\.\d+)?$")
        self.assertEqual(shown["banner"], "ytdlp-old")
        d.click(d.find("#tools-update"))
        shown = wait_until(lambda: (lambda s: s if s["summary"] not in (None, "正在更新 yt-dlp…") else None)(
            self.shown(d)), 120, "the install to end", interval=0.3)
        self.assertEqual(shown["summary"], "无法连接到 yt-dlp 的发布网站")
        self.assertIn("正在查询最新版本…", shown["log"])
        # The check runs again after it; the found yt-dlp stays in use and the page stays usable.
        wait_until(lambda: d.execute("return document.getElementById('tools-update').disabled") is False, 30,
                   "the update button to be offered again")
        self.assertEqual(self.shown(d)["line"], shown["line"])
        self.assertFalse((pathlib.Path(d.app.folder) / "yt-dlp" / "current.json").exists())
        link = d.find("#link")
        d.type(link, "av170001")
        self.assertEqual(d.execute("return document.getElementById('link').value"), "av170001")


if __name__ == "__main__":
    unittest.main()
