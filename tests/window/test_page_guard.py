#!/usr/bin/env python3
"""The view never leaves the program's own page and loads nothing remote, whatever
the page asks for; window.api exists only in the page itself; text selection is
off outside fields. Runs a page written to try all of that."""

import pathlib
import tempfile
import time
import unittest

import guikit
from guikit import AppCopy, LoopbackServer, WebDriver


def hostile_page(server):
    """A page without a policy of its own that asks for remote content everywhere."""
    return f"""<!DOCTYPE html><html><head><meta charset="utf-8">
<script>window.apiAtStart = typeof window.api;</script>
<link rel="stylesheet" href="{server.url('style.css')}">
<script src="{server.url('script.js')}"></script>
</head><body>
<div id="plain">普通文字</div><input id="field" value="可选">
<img src="{server.url('image.png')}">
<iframe id="remote" src="{server.url('frame.html')}"></iframe>
<iframe id="local" srcdoc="<p>inner</p>"></iframe>
<a id="link" href="{server.url('linked.html')}" target="_blank">link</a>
</body></html>"""


class PageGuardTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.served = pathlib.Path(tempfile.mkdtemp(prefix="velmo-served-"))
        for name in ("style.css", "script.js", "image.png", "frame.html", "linked.html", "page.html"):
            (cls.served / name).write_text("remote")
        cls.display_context = guikit.xvfb()
        cls.display = cls.display_context.__enter__()
        cls.server = LoopbackServer(cls.served).__enter__()
        cls.app = AppCopy(page=hostile_page(cls.server))
        cls.driver = WebDriver(cls.app, cls.display)
        cls.driver.wait_for_page()
        cls.page_url = cls.driver.url()

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.app.cleanup()
        cls.server.__exit__(None, None, None)
        cls.display_context.__exit__(None, None, None)
        guikit.shutil.rmtree(cls.served, ignore_errors=True)

    def assert_still_on_the_page(self):
        time.sleep(1)
        self.assertEqual(self.driver.url().split("#")[0], self.page_url.split("#")[0])
        self.assertEqual(self.driver.execute("return document.getElementById('plain').textContent"), "普通文字")

    def test_nothing_remote_is_ever_requested(self):
        self.driver.execute("document.getElementById('link').click()")
        outcome = self.driver.execute_async("""
            const [url, done] = [arguments[0], arguments[arguments.length - 1]];
            const xhr = new XMLHttpRequest();
            let xhrOutcome;
            try { xhr.open('GET', url + '?xhr'); xhr.send(); xhrOutcome = 'sent'; } catch (e) { xhrOutcome = 'refused'; }
            fetch(url + '?fetch').then(() => done(['fetched', xhrOutcome]), () => done(['refused', xhrOutcome]));""",
            self.server.url("page.html"))
        self.assertEqual(outcome[0], "refused")
        time.sleep(1)
        self.assertEqual(self.server.seen(), [])

    def test_navigation_away_is_refused(self):
        targets = [self.server.url("page.html?navigate"), "file:///etc/hostname",
                   "data:text/html,<p>other</p>", "about:blank"]
        for target in targets:
            with self.subTest(target):
                self.driver.execute("location.href = arguments[0]", target)
                self.assert_still_on_the_page()
        with self.subTest("form"):
            self.driver.execute("const form = document.createElement('form'); form.action = arguments[0];"
                                "document.body.appendChild(form); form.submit();", self.server.url("page.html"))
            self.assert_still_on_the_page()
        self.assertEqual(self.server.seen(), [])

    def test_new_windows_are_refused(self):
        for target in [self.server.url("page.html?open"), "", self.page_url]:
            with self.subTest(target):
                self.assertIsNone(self.driver.execute("return window.open(arguments[0])", target))
        self.assertEqual(self.server.seen(), [])

    def test_a_fragment_stays_on_the_page_and_keeps_the_bridge(self):
        self.driver.execute("location.hash = '#list'")
        time.sleep(0.5)
        self.assertTrue(self.driver.url().endswith("#list"))
        answer = self.driver.execute_async("window.api.getDefaultPath().then(arguments[arguments.length - 1])")
        self.assertEqual(answer, str(self.app.default_out))

    def test_the_bridge_exists_before_page_scripts_and_only_in_the_page(self):
        self.assertEqual(self.driver.execute("return window.apiAtStart"), "object")
        inner = self.driver.execute("const frame = document.getElementById('local');"
                                    "return [typeof frame.contentWindow.api, typeof frame.contentWindow.document]")
        self.assertEqual(inner, ["undefined", "object"])

    def test_text_selection_is_off_outside_fields(self):
        selection = self.driver.execute(
            "const style = (id) => getComputedStyle(document.getElementById(id)).webkitUserSelect;"
            "return [style('plain'), style('field')]")
        self.assertEqual(selection, ["none", "text"])


if __name__ == "__main__":
    unittest.main()
