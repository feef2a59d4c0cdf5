#!/usr/bin/env python3
"""The window closed while four job threads keep reporting, in the program built
once with AddressSanitizer and once with ThreadSanitizer: no report from either
sanitizer, no GLib critical (they are made fatal), and the reports reached the page
before the close."""

import os
import pathlib
import subprocess
import tempfile
import unittest

import guikit

# setProgress hands one report back through the bridge, which proves delivery.
PAGE = """<!DOCTYPE html><meta charset="utf-8"><p id="n">0</p>
<script>
let calls = 0, saved = false;
function setProgress(pct, phase, detail, speed, eta) {
  document.getElementById('n').textContent = String(++calls);
  if (!saved) { saved = true; window.api.saveHistory([phase, detail]); }
}
function addItem(item) { calls++; }
</script>
"""


class WindowCloseWhileReportingTest(unittest.TestCase):
    def run_program(self, program_variable, sanitizer_environment):
        folder = pathlib.Path(self.enterContext(tempfile.TemporaryDirectory()))
        (folder / "page.html").write_text(PAGE, encoding="utf-8")
        display = self.enterContext(guikit.xvfb())
        env = guikit.user_environment(display, folder, folder / "run")
        env.update(G_DEBUG="fatal-criticals", **sanitizer_environment)
        program = subprocess.Popen([os.environ[program_variable], str(folder / "page.html"),
                                    str(folder / "history.json")], env=env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            out, err = program.communicate(timeout=240)
        finally:
            helpers = guikit.descendants_of(program.pid)
            guikit.stop(program)
            guikit.kill_tree(helpers)
        self.assertNotIn("Sanitizer", err)
        self.assertNotIn("CRITICAL", err)
        self.assertEqual(program.returncode, 0, err[-3000:])
        self.assertIn("page saw them: yes", out)

    def test_under_address_sanitizer(self):
        self.run_program("VELMO_WINDOW_CLOSE_ADDRESS", {
            "ASAN_OPTIONS": "detect_leaks=1:halt_on_error=1",
            "LSAN_OPTIONS": f"suppressions={os.environ['VELMO_LSAN_SUPPRESSIONS']}:print_suppressions=0"})

    def test_under_thread_sanitizer(self):
        self.run_program("VELMO_WINDOW_CLOSE_THREAD", {
            "TSAN_OPTIONS": f"halt_on_error=1:second_deadlock_stack=1:suppressions={os.environ['VELMO_TSAN_SUPPRESSIONS']}"})


if __name__ == "__main__":
    unittest.main()
