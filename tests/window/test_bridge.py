#!/usr/bin/env python3
"""The bridge as the page uses it, in the real window driven through WebDriver: the
program runs from a folder whose name holds a blank and Chinese characters."""

import json
import time
import unittest

import guikit
from guikit import AppCopy, WebDriver, wait_until

BRIDGE_OPERATIONS = ["download", "cancel", "downloadChoosingParts", "downloadListItem", "getDefaultPath", "pickFolder", "openFolder", "openFile", "quit",
                     "saveHistory", "loadHistory", "getStorageStatus", "getHistoryPage", "removeHistoryItem", "clearHistory", "getTools", "updateTool", "installFfmpeg", "rollbackTool", "installToolFromFile",
                     "getSettings", "saveSettings", "getSettingsSchema", "pickCookieFile", "getAccount", "startQrLogin", "cancelQrLogin", "logout", "readLinks"]

# Settles window.api[method](...args) in the page and describes how it settled.
CALL = """
const [method, args, done] = [arguments[0], arguments[1], arguments[arguments.length - 1]];
window.api[method](...args).then(
  (value) => done({resolved: value === undefined ? '<undefined>' : value}),
  (error) => done({rejected: error instanceof Error ? error.message : '<not an Error> ' + String(error)}));
"""


class BridgeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.display_context = guikit.xvfb()
        cls.display = cls.display_context.__enter__()
        cls.app = AppCopy(folder_name="程序 目录")
        cls.driver = WebDriver(cls.app, cls.display)
        cls.driver.wait_for_page()

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.app.cleanup()
        cls.display_context.__exit__(None, None, None)

    def call(self, method, *args):
        return self.driver.execute_async(CALL, method, list(args))

    def test_the_page_gets_exactly_the_bridge_operations(self):
        self.assertEqual(self.driver.execute("return Object.keys(window.api)"), BRIDGE_OPERATIONS)
        self.assertTrue(self.driver.execute("return Object.isFrozen(window.api)"))
        replaced = self.driver.execute("window.api = {}; try { delete window.api; } catch (e) {} "
                                       "return Object.keys(window.api).length")
        self.assertEqual(replaced, len(BRIDGE_OPERATIONS))

    def test_the_page_shows_the_default_folder_it_asked_for(self):
        expected = str(self.app.default_out)
        self.assertEqual(self.call("getDefaultPath"), {"resolved": expected})
        shown = wait_until(lambda: self.driver.execute("return document.getElementById('folder').value"), 30,
                           "the folder field to be filled")
        self.assertEqual(shown, expected)

    def test_failures_reject_with_an_error_carrying_their_text(self):
        cases = [
            ("openFile", [1], "openFile: 第 1 个参数应为文本"),
            ("getDefaultPath", ["extra"], "getDefaultPath: 参数个数不对 (1)"),
        ]
        for method, args, text in cases:
            with self.subTest(method):
                self.assertEqual(self.call(method, *args), {"rejected": text})
        # A value that JSON cannot hold fails the call instead of throwing or hanging.
        outcome = self.driver.execute_async(
            "const done = arguments[arguments.length - 1]; const cycle = []; cycle.push(cycle);"
            "window.api.saveHistory(cycle).then(() => done('resolved'), (e) => done(e instanceof Error))")
        self.assertIs(outcome, True)

    def test_download_answers_at_once(self):
        out = self.app.root / "下载 目录"
        started = time.monotonic()
        answer = self.call("download", "  not a link ", False, str(out))
        self.assertLess(time.monotonic() - started, 5)
        self.assertEqual(answer, {"resolved": {"ok": False, "msg": "无法识别的视频标识:   not a link "}})
        self.assertTrue(out.is_dir(), "the folder is created before the input is refused")

    def test_history_round_trip_keeps_every_value(self):
        items = [{"file": "视频 \"一\".mp4", "size": "1.0 MB", "time": "08:15:02", "folder": "/tmp/a\\b",
                  "path": "/tmp/a\\b/视频.mp4"}, {"extra": [1, 2.5, None, True]}]
        self.assertEqual(self.call("saveHistory", items), {"resolved": None})
        self.assertEqual(json.loads(self.app.history_file.read_text(encoding="utf-8")), items)
        self.assertEqual(self.call("loadHistory"), {"resolved": items})
        # Values cross in JSON shape: a function arrives as null, as JSON.stringify writes it.
        self.assertEqual(self.driver.execute_async(
            "window.api.saveHistory([() => 1, undefined]).then(arguments[arguments.length - 1])"), None)
        self.assertEqual(json.loads(self.app.history_file.read_text(encoding="utf-8")), [None, None])

    def test_calls_run_side_by_side_and_each_gets_its_own_answer(self):
        answers = self.driver.execute_async("""
            const done = arguments[arguments.length - 1];
            const calls = [];
            for (let i = 0; i < 40; ++i) {
              calls.push(i % 2 ? window.api.getDefaultPath() : window.api.openFile(i).catch((e) => e.message));
            }
            Promise.all(calls).then(done);""")
        for i, answer in enumerate(answers):
            expected = str(self.app.default_out) if i % 2 else "openFile: 第 1 个参数应为文本"
            self.assertEqual(answer, expected, i)


if __name__ == "__main__":
    unittest.main()
