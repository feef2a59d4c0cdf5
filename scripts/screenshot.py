#!/usr/bin/env python3
"""Makes docs/screenshot.png: the real window under a private Xvfb, with a few
finished downloads in its list and three downloads as rows: one failed, one
downloading, one just started; docs/settings.png: the same window with the
quality and login dialog open; docs/extras.png: that dialog at its extras; and
docs/list.png: a collection's videos being chosen.

usage: scripts/screenshot.py [BUILD_DIR]   (default: build; it must hold a built velmo)

Builds nothing. Runs a copy of the program from a temporary folder with a temporary
home, so no real user data can show, and stops everything it started. Needs Xvfb,
xdotool, ImageMagick and WebKitWebDriver (all in scripts/install-deps.sh)."""

import json
import os
import pathlib
import signal
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "window"))
import guikit  # noqa: E402  (the window tests' display, program copy and WebDriver client)
from guikit import wait_until  # noqa: E402

OUTPUT = ROOT / "docs" / "screenshot.png"
SETTINGS_OUTPUT = ROOT / "docs" / "settings.png"
EXTRAS_OUTPUT = ROOT / "docs" / "extras.png"
LIST_OUTPUT = ROOT / "docs" / "list.png"
# A collection as the program offers it once its listing has run (the job's id last).
LIST_OFFER = {"audio": False, "folder": "/home/xiaoming/Downloads/Velmo下载", "list": {"kind": "合集", "title": "中国古建筑十二讲"},
              "parts": [{"number": n, "title": title, "duration": "", "link": "https://www.bilibili.com/video/BV1%s" % ident}
                        for n, (title, ident) in enumerate((
                            ("第一讲 · 斗拱为什么不会塌", "Gj4y1N7aA"), ("第二讲 · 应县木塔的九百年", "Gj4y1N7aB"),
                            ("第三讲 · 故宫的屋顶和脊兽", "Gj4y1N7aC"), ("第四讲 · 苏州园林的借景", "Gj4y1N7aD"),
                            ("第五讲 · 福建土楼", "Gj4y1N7aE"), ("第六讲 · 山西的晋商大院", "Gj4y1N7aF"),
                            ("第七讲 · 徽州的马头墙", "Gj4y1N7aG"), ("第八讲 · 岭南的镬耳屋", "Gj4y1N7aH")), start=1)]}
TIME_LIMIT = 180  # seconds for the whole run; each wait below has its own, shorter bound
SCREEN = "1024x768x24"

# Newest first, as the page keeps them; the folder is relative to the temporary home.
FINISHED = [
    ("【4K】航拍中国 第二季 · 新疆篇.mp4", "486.3 MB", "14:05:31", "Downloads/Velmo下载"),
    ("晚风 · 钢琴独奏版.mp3", "7.9 MB", "13:52:08", "Downloads/Velmo下载"),
    ("周末在家做红烧肉，一次成功的三个秘诀.mp4", "128.4 MB", "11:20:47", "Downloads/Velmo下载"),
    ("古典吉他入门 第3课：右手拨弦.mp4", "96.0 MB", "10:03:15", "视频/吉他课"),
]
# The temporary home's name is random; a folder typed into the field, as a user may
# do, keeps the picture the same on every run.
SHOWN_FOLDER = "/home/xiaoming/Downloads/Velmo下载"
# Reports as the program's jobs send them (the job's id last), oldest first.
REPORTS = [
    (5, "📺 已找到: 夜市小吃合集 · 第二集", "时长 742s · 清晰度 1920x1080", "", "", 1),
    (0, "❌ 下载失败", "ERROR: unable to download video data: HTTP Error 403: Forbidden", "", "", 1),
    (5, "📺 已找到: 城市夜景延时摄影", "时长 213s · 清晰度 3840x2160", "", "", 2),
    (63.5, "⬇ 下载视频 [视频流]", "整体进度 64%", "1.44MiB/s", "00:12", 2),
    (5, "📺 已找到: 晨跑歌单 · 2026 春", "时长 1860s · 清晰度 audio only", "", "", 3),
    (21.4, "🎵 下载音频", "整体进度 21%", "2.05MiB/s", "00:31", 3),
]
DRAWN_JOB = 2


class TimeLimit(Exception):
    pass


def on_alarm(signum, frame):
    raise TimeLimit(f"screenshot not made within {TIME_LIMIT} s")


def write_history(app):
    items = []
    for file, size, time, folder in FINISHED:
        where = app.home / folder
        items.append({"file": file, "size": size, "time": time, "folder": str(where), "path": str(where / file)})
    app.history_file.write_text(json.dumps(items, ensure_ascii=False, indent=1), encoding="utf-8")


def show_state(driver):
    """Fills the page and returns once what is shown has settled and been painted."""
    driver.wait_for_page()
    wait_until(lambda: driver.execute("return document.querySelectorAll('#items .item').length") == len(FINISHED),
               20, "the stored list on the page")
    # The default folder is the bridge's first answer; once it is in, the page is wired up.
    wait_until(lambda: driver.execute("return document.getElementById('folder').value") != "", 20,
               "the default folder")
    folder = driver.find("#folder")
    driver.clear(folder)
    driver.type(folder, SHOWN_FOLDER)
    # No field keeps the focus: a blinking caret would make runs differ.
    driver.execute("document.activeElement.blur(); for (const r of arguments[0]) window.setProgress(...r)", REPORTS)
    # The rows are redrawn a moment after a report; wait until the running row's bar shows its share.
    share = next(r[0] for r in reversed(REPORTS) if r[5] == DRAWN_JOB)
    wait_until(lambda: driver.execute(
        "const rows = [...document.querySelectorAll('#jobs .job')];"
        "if (rows.length !== 3) return false;"
        "const bar = rows[1].querySelector('.bar').getBoundingClientRect();"
        "const fill = rows[1].querySelector('.bar-fill').getBoundingClientRect();"
        "return Math.abs(fill.width - bar.width * arguments[0] / 100) < 1", share),
        10, "the rows to settle")
    driver.execute_async(
        "const done = arguments[arguments.length - 1];"
        "document.fonts.ready.then(() => requestAnimationFrame(() => requestAnimationFrame(() => done(true))))")


def window_of(display):
    def found():
        out = guikit.x_tool(display, "xdotool", "search", "--onlyvisible", "--classname", r"^io\.github\.velmo\.Velmo$", check=False)
        windows = out.split()
        return windows[0].decode() if len(windows) == 1 else None
    return wait_until(found, 20, "the program's window")


def show_settings(driver):
    """Opens the quality and login dialog and returns once it has been painted."""
    wait_until(lambda: driver.execute("return !document.getElementById('settings-row').hidden"), 20,
               "the stored settings on the page")
    driver.execute("document.getElementById('settings-open').click(); document.activeElement.blur()")
    driver.execute_async(
        "const done = arguments[arguments.length - 1];"
        "requestAnimationFrame(() => requestAnimationFrame(() => done(true)))")


def painted(driver):
    driver.execute_async(
        "const done = arguments[arguments.length - 1];"
        "requestAnimationFrame(() => requestAnimationFrame(() => done(true)))")


def show_extras(driver):
    """The settings dialog scrolled to its extras, danmaku on (shown, not saved: the click is the page's own)."""
    driver.execute("const box = document.getElementById('settings-danmaku');"
                   "if (!box.checked) box.click();"
                   "document.getElementById('settings-extras').scrollIntoView({block: 'center'});"
                   "document.activeElement.blur()")
    painted(driver)


def show_list(driver):
    """The chooser with a collection's videos, a few of them left out."""
    driver.execute("document.getElementById('settings').close();"
                   "window.chooseParts(arguments[0], 9);"
                   "for (const n of [3, 6]) document.querySelectorAll('#parts-items input')[n - 1].click();"
                   "document.activeElement.blur()", LIST_OFFER)
    painted(driver)


def capture(display, window, output=OUTPUT):
    shot = guikit.x_tool(display, "import", "-window", window, "png:-")
    output.parent.mkdir(exist_ok=True)
    # Fewer colours keep the file small; without dithering, text and flat fills stay crisp.
    subprocess.run(["convert", "png:-", "-strip", "+dither", "-colors", "256",
                    "-define", "png:compression-level=9", str(output)],
                   input=shot, check=True, timeout=60)
    print(f"wrote {output.relative_to(ROOT)}")


def main():
    build = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "build").resolve()
    if not (build / "velmo").is_file():
        sys.exit(f"no built program at {build / 'velmo'}; build first (scripts/build.sh)")
    guikit.BUILD_DIR = build
    signal.signal(signal.SIGALRM, on_alarm)
    signal.alarm(TIME_LIMIT)
    app = guikit.AppCopy()
    try:
        write_history(app)
        with guikit.xvfb(SCREEN) as display:
            driver = guikit.WebDriver(app, display)
            try:
                show_state(driver)
                window = window_of(display)
                capture(display, window)
                show_settings(driver)
                capture(display, window, SETTINGS_OUTPUT)
                show_extras(driver)
                capture(display, window, EXTRAS_OUTPUT)
                show_list(driver)
                capture(display, window, LIST_OUTPUT)
            finally:
                driver.quit()
    finally:
        signal.alarm(0)
        app.cleanup()


if __name__ == "__main__":
    main()
