#!/usr/bin/env python3
"""The installed package, used by an ordinary user with a fresh home: the window
shows the page from /usr/share/velmo, a download through a stand-in yt-dlp in the
user's own PATH ends as a listed item, the list is saved to
~/.local/share/velmo/history.json (made by that first save), and a second start
lists it again. Run by deb_install_test.sh as that user, with HOME set; it starts
and stops its own X display.

usage: deb_session.py FOLDER_OF_GUIKIT
"""
import json
import os
import pathlib
import stat
import sys

sys.path.insert(0, sys.argv[1])
import guikit  # noqa: E402
from guikit import WebDriver, wait_until  # noqa: E402

HOME = pathlib.Path(os.environ["HOME"])
PROGRAM = "/usr/bin/velmo"
DATA = HOME / ".local" / "share" / "velmo"
DOWNLOADS = HOME / "Downloads" / "Velmo下载"
TITLE = "安装测试视频"

# A stand-in yt-dlp: the probe names the video; the download writes a small file into
# the folder of the -o template and announces it as yt-dlp does.
FAKE_TOOL = """#!/bin/sh
# The program's tool check asks for the version at every start; only downloads count.
if [ "$1" = --version ]; then echo 2099.01.01; exit 0; fi
echo "$*" >> "$HOME/yt-dlp-runs"
template=
probe=no
while [ $# -gt 0 ]; do
  case "$1" in
    --skip-download) probe=yes ;;
    -o) template=$2; shift ;;
  esac
  shift
done
if [ $probe = yes ]; then echo '{title}|3.0|640x360'; exit 0; fi
out=${{template%/*}}
printf 'media' > "$out/{title}.mp4"
echo "[download] Destination: $out/{title}.mp4"
echo "[download] 100% of    5.00B in 00:00:00 at 10.00B/s"
""".format(title=TITLE)

LISTED_ITEMS = """return [...document.querySelectorAll('#items .item-open')].map((button) => ({
  file: button.querySelector('.item-file').textContent, path: button.title }))"""

STORAGE_STATUS = """const done = arguments[arguments.length - 1];
window.api.getStorageStatus().then(done, (error) => done({error: String(error)}))"""


class InstalledProgram:
    """What guikit.WebDriver needs to start the installed program for this user.
    XDG_DATA_HOME is left unset, so the default data folder applies."""
    binary = PROGRAM

    def environment(self, display):
        runtime = HOME / "run"
        runtime.mkdir(mode=0o700, exist_ok=True)
        return {"HOME": str(HOME), "PATH": f"{HOME / 'bin'}:/usr/bin:/bin", "DISPLAY": display,
                "XDG_RUNTIME_DIR": str(runtime), "LANG": "C.UTF-8", "NO_AT_BRIDGE": "1"}


def check(condition, what):
    if not condition:
        raise AssertionError(what)


def start(display):
    driver = WebDriver(InstalledProgram(), display)
    driver.wait_for_page()
    check(driver.url() == "file:///usr/share/velmo/ui.html", f"the page came from {driver.url()}")
    return driver


def listed(driver):
    return driver.execute(LISTED_ITEMS)


def main():
    (HOME / "bin").mkdir()
    tool = HOME / "bin" / "yt-dlp"
    tool.write_text(FAKE_TOOL, encoding="utf-8")
    tool.chmod(0o755)
    expected = [{"file": f"{TITLE}.mp4", "path": str(DOWNLOADS / f"{TITLE}.mp4")}]

    with guikit.xvfb() as display:
        driver = start(display)
        try:
            status = driver.execute_async(STORAGE_STATUS)
            check(status == {"writable": True, "folder": str(DATA)}, f"storage status {status}")
            check(driver.execute("return document.getElementById('storage-msg').hidden") is True,
                  "the page warns about storage")
            check(not DATA.exists(), "the data folder was made before anything was saved")
            link = driver.find("#link")
            driver.click(link)
            driver.type(link, "BV1xx411c7mD")
            driver.click(driver.find("#start"))
            wait_until(lambda: listed(driver), 60, "the finished item in the list", interval=0.5)
            check(listed(driver) == expected, f"listed {listed(driver)}")
            history = DATA / "history.json"
            wait_until(history.exists, 10, "history.json in the user's data folder")
            stored = json.loads(history.read_text(encoding="utf-8"))
            check([(i["file"], i["path"]) for i in stored] == [(e["file"], e["path"]) for e in expected],
                  f"stored {stored}")
            check(stat.S_IMODE(DATA.stat().st_mode) == 0o700, "the data folder is open to others")
        finally:
            driver.quit()
        runs = (HOME / "yt-dlp-runs").read_text(encoding="utf-8").splitlines()
        check(len(runs) == 2, f"yt-dlp from the user's PATH ran {len(runs)} times")

        driver = start(display)
        try:
            wait_until(lambda: listed(driver), 20, "the stored item after a restart")
            check(listed(driver) == expected, f"listed after restart {listed(driver)}")
        finally:
            driver.quit()
        check(len((HOME / "yt-dlp-runs").read_text(encoding="utf-8").splitlines()) == 2, "the restart downloaded")
    print("session PASS")


if __name__ == "__main__":
    main()
