#!/usr/bin/env python3
"""Prepares a yt-dlp release the way the program runs a managed copy: the zipapp
extracted into FOLDER and compiled once (python3 -m compileall -q FOLDER), then
started as `python3 FOLDER/__main__.py`.

Usage: prepare_managed_ytdlp.py ZIPAPP FOLDER
"""

import os
import shutil
import subprocess
import sys
import zipfile


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    zipapp, folder = sys.argv[1], sys.argv[2]
    shutil.rmtree(folder, ignore_errors=True)
    with zipfile.ZipFile(zipapp) as archive:
        archive.extractall(folder)
    if not os.path.isfile(os.path.join(folder, "__main__.py")):
        raise SystemExit("%s holds no __main__.py" % zipapp)
    subprocess.run([sys.executable, "-m", "compileall", "-q", folder], check=True, stdout=subprocess.DEVNULL)


if __name__ == "__main__":
    main()
