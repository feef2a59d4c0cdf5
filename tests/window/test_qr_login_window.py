#!/usr/bin/env python3
"""The QR code login in the real window (driven through WebDriver), its requests sent
to the loopback replica of the site: the code drawn on the screen, read back from a
screenshot of the display with zbarimg, is exactly the address the site's generate
answered; closing the dialog and ending the program each stop the polling."""

import json
import os
import pathlib
import select
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import guikit
from guikit import AppCopy, WebDriver, wait_until

SUPPORT = pathlib.Path(__file__).resolve().parents[1] / "support"
POLL = "passport.bilibili.com /x/passport-login/web/qrcode/poll?qrcode_key="
# What the replica's generate answers, for the key it made.
SCAN_ADDRESS = "https://account.bilibili.com/h5/account-h5/auth/scan-web?qrcode_key="


class LoginReplica:
    """The site replica with its certificate, request log and control file in a folder of its own."""

    def __init__(self):
        self.folder = pathlib.Path(tempfile.mkdtemp(prefix="velmo-login-replica-"))
        (self.folder / "control.json").write_text(json.dumps({"plans": [["not_scanned"], ["not_scanned"]]}))
        self.process = subprocess.Popen(
            [sys.executable, str(SUPPORT / "site_replica.py"), "--ca-file", str(self.folder / "ca.pem"),
             "--log", str(self.folder / "requests"), "--control", str(self.folder / "control.json"),
             "--lifetime", "200", "--exit-on-stdin-eof"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        ready, _, _ = select.select([self.process.stdout], [], [], 60)
        line = self.process.stdout.readline() if ready else b""
        if not line.strip().isdigit():
            self.close()
            raise RuntimeError("the site replica named no port: %r" % line)
        self.port = int(line)

    def requests(self):
        try:
            return (self.folder / "requests").read_text(encoding="utf-8").splitlines()
        except OSError:
            return []

    def poll_keys(self):
        return [line[len(POLL):] for line in self.requests() if line.startswith(POLL)]

    def close(self):
        self.process.kill()
        self.process.wait()
        self.process.stdin.close()
        self.process.stdout.close()
        shutil.rmtree(self.folder, ignore_errors=True)


class QrLoginWindowTest(unittest.TestCase):
    def setUp(self):
        self.display = self.enterContext(guikit.xvfb())
        self.replica = LoginReplica()
        self.addCleanup(self.replica.close)
        self.app = AppCopy()
        self.addCleanup(self.app.cleanup)
        shutil.copy2(os.environ["VELMO_LOGIN_WINDOW"], self.app.binary)
        environment = self.app.environment
        self.app.environment = lambda display: dict(environment(display), VELMO_TEST_SITE_CA=str(
            self.replica.folder / "ca.pem"), VELMO_TEST_SITE_PORT=str(self.replica.port))
        self.driver = WebDriver(self.app, self.display)
        self.addCleanup(self.driver.quit)
        self.driver.wait_for_page()

    def polls_stay(self, seconds=2.5):
        before = len(self.replica.poll_keys())
        time.sleep(seconds)
        return len(self.replica.poll_keys()) == before

    def screenshot_code(self):
        """What zbarimg reads off the whole screen."""
        picture = self.app.root / "screen.png"
        guikit.x_tool(self.display, "import", "-window", "root", str(picture))
        done = subprocess.run(["zbarimg", "--quiet", "--raw", str(picture)], capture_output=True, text=True, timeout=30)
        return done.stdout.strip()

    def test_the_code_on_screen_is_the_sites_address_and_polling_ends_with_the_dialog_and_the_program(self):
        d = self.driver
        wait_until(lambda: d.execute("return !document.getElementById('settings-row').hidden"), 20, "the settings button")
        d.click(d.find("#settings-open"))
        d.click(d.find('input[name="cookie-mode"][value="account"]'))
        wait_until(lambda: d.execute("return !document.getElementById('qr-box').hidden"), 30, "the QR code")
        wait_until(lambda: self.replica.poll_keys(), 20, "the first poll")
        key = self.replica.poll_keys()[0]
        # The code is on the screen once the compositor has drawn the frame that holds it.
        read = []
        wait_until(lambda: read.append(self.screenshot_code()) or read[-1] != "", 20, "a QR code on the screen",
                   interval=0.3)
        self.assertEqual(read[-1], SCAN_ADDRESS + key)
        self.assertEqual(d.execute("return document.getElementById('account-state').textContent"), "请用手机客户端扫码")

        d.click(d.find("#settings-close"))
        wait_until(lambda: self.polls_stay(), 20, "the polling to stop once the dialog closed", interval=0)

        d.click(d.find("#settings-open"))
        d.click(d.find("#qr-new"))
        wait_until(lambda: len(set(self.replica.poll_keys())) == 2, 20, "a second code's polls")
        program = d.program()
        d.execute("setTimeout(() => window.api.quit(), 0); return true")
        wait_until(lambda: not guikit.alive(program), 30, "the program to end")
        self.assertTrue(self.polls_stay())
        self.assertEqual(self.replica.requests().count("overlap poll"), 0)


if __name__ == "__main__":
    unittest.main()
