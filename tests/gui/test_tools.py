#!/usr/bin/env python3
"""The tools as a person sees them in the real window: stand-in yt-dlp and ffmpeg
placed beside the program (an old and a self-updating yt-dlp, one that hangs on
--version, no ffmpeg anywhere), and the real Debian yt-dlp and ffmpeg, whose update
cannot reach the network here."""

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

# -U prints its progress, writes the new version beside itself and moves it over itself.
SELF_UPDATING_YTDLP = f"""#!/bin/sh
if [ "$1" = -U ]; then
  echo 'Available version: stable@{NEW}, Current version: stable@{OLD}'
  echo 'Updating to stable@{NEW} ...'
  sleep 0.5
  printf '#!/bin/sh\\necho {NEW}\\n' > "$0.new" && chmod +x "$0.new" && mv "$0.new" "$0"
  echo 'Updated yt-dlp to stable@{NEW}'
  exit 0
fi
echo {OLD}
"""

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

    def test_old_self_updating_ytdlp_beside_the_program(self):
        d = self.open({"yt-dlp": SELF_UPDATING_YTDLP, "ffmpeg": FAKE_FFMPEG})
        shown = self.wait_for_line(d, "yt-dlp " + OLD)
        self.assertEqual(shown["line"], f"yt-dlp {OLD} · ffmpeg 6.1.1")
        self.assertEqual(shown["banner"], "ytdlp-old")
        age = (TODAY - datetime.date(2023, 1, 15)).days
        self.assertEqual(d.execute("return document.querySelector('#tools-notices h3').textContent"),
                         f"yt-dlp 已经 {age} 天没有更新")

        d.click(d.find("#tools-update"))
        shown = self.wait_for_line(d, "yt-dlp " + NEW)
        self.assertEqual(shown["summary"], "yt-dlp 已更新到最新版本")
        self.assertEqual(shown["log"], f"Available version: stable@{NEW}, Current version: stable@{OLD}\n"
                                       f"Updating to stable@{NEW} ...\nUpdated yt-dlp to stable@{NEW}")
        self.assertEqual(shown["line"], f"yt-dlp {NEW} · ffmpeg 6.1.1")
        self.assertEqual(d.execute("return document.querySelectorAll('#tools-notices .tools-notice').length"), 0)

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

    def test_real_debian_tools_and_their_update_without_network(self):
        d = self.open({})
        shown = self.wait_for_line(d, "yt-dlp 20")
        self.assertRegex(shown["line"], r"^yt-dlp \d{4}\.\d{2}\.\d{2}\S* · ffmpeg 5\.\d+(\.\d+)?$")
        self.assertEqual(shown["banner"], "ytdlp-old")
        d.click(d.find("#tools-update"))
        shown = wait_until(lambda: (lambda s: s if s["summary"] not in (None, "正在更新 yt-dlp…") else None)(
            self.shown(d)), 120, "the update to end", interval=0.3)
        self.assertEqual(shown["summary"], "无法连接到 yt-dlp 的发布网站：请检查网络后再试")
        self.assertIn("ERROR: Unable to", shown["log"])
        # The check runs again after the update; the page stays usable.
        wait_until(lambda: d.execute("return document.getElementById('tools-update').disabled") is False, 30,
                   "the update button to be offered again")
        self.assertEqual(self.shown(d)["line"], shown["line"])
        link = d.find("#link")
        d.type(link, "av170001")
        self.assertEqual(d.execute("return document.getElementById('link').value"), "av170001")


if __name__ == "__main__":
    unittest.main()
