#!/usr/bin/env python3
"""The program started as a user starts it: its window, its page drawn, its icon,
and the end of the program when the window is closed."""

import subprocess
import tempfile
import time
import unittest

import guikit
from guikit import AppCopy, close_window, colour_histogram, main_window, wait_until, x_tool

PAGE_BACKGROUND = "#F0F2F8"


def window_properties(display, window):
    return x_tool(display, "xprop", "-id", str(window), "-notype", "WM_CLASS", "_NET_WM_NAME",
                  "WM_NORMAL_HINTS").decode()


def has_icon(display, window):
    return b"_NET_WM_ICON(CARDINAL)" in x_tool(display, "xprop", "-id", str(window), "_NET_WM_ICON")


def bmp_icon():
    """An icon file of uncompressed (BMP) images, made by ImageMagick."""
    with tempfile.TemporaryDirectory() as folder:
        path = f"{folder}/icon.ico"
        subprocess.run(["convert", "-size", "48x48", "xc:#3D63F0", "-define", "icon:auto-resize=16,32,48", path],
                       check=True, timeout=60)
        with open(path, "rb") as icon:
            return icon.read()


class WindowStartTest(unittest.TestCase):
    def setUp(self):
        self.display = self.enterContext(guikit.xvfb())

    def start(self, app):
        program = app.start(self.display)
        self.addCleanup(guikit.stop, program)
        try:
            return program, main_window(self.display, program.pid)
        except AssertionError as failure:
            raise AssertionError(f"{failure}; its error output:\n{app.error_output()[-4000:]}") from None

    def close_and_expect_exit(self, program, window):
        close_window(self.display, window)
        started = time.monotonic()
        self.assertEqual(program.wait(30), 0)
        # Generous for a loaded machine; a program held open by a thread or child would not end at all.
        self.assertLess(time.monotonic() - started, 10, "the program lingered after its window closed")

    def test_starts_from_the_build_tree_and_draws_its_page(self):
        home = self.enterContext(tempfile.TemporaryDirectory())
        env = guikit.user_environment(self.display, guikit.pathlib.Path(home), guikit.pathlib.Path(home) / "run")
        program = subprocess.Popen([str(guikit.BUILD_DIR / "velmo")], env=env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(guikit.stop, program)
        window = main_window(self.display, program.pid)

        properties = window_properties(self.display, window)
        self.assertIn("WM_CLASS = " + guikit.WINDOW_CLASS, properties)
        self.assertIn('_NET_WM_NAME = "Velmo视频下载器"', properties)
        self.assertIn("program specified minimum size: 700 by 560", properties)
        geometry = x_tool(self.display, "xwininfo", "-id", str(window)).decode()
        self.assertIn("Width: 820", geometry)
        self.assertIn("Height: 680", geometry)

        # A drawn page has text, icons and edges in many colours, and shows the
        # light background over a large part of the window.
        def drawn():
            histogram = colour_histogram(self.display, window)
            return histogram if len(histogram) >= 200 else None
        histogram = wait_until(drawn, 30, "the page to be drawn", interval=0.5)
        self.assertGreater(histogram.get(PAGE_BACKGROUND, 0), 0.05 * 820 * 680, sorted(histogram.items())[:5])
        self.close_and_expect_exit(program, window)

    def test_icon_is_set_only_from_a_file_the_toolkit_accepts(self):
        cases = [
            ("icon of BMP images", bmp_icon(), True),
            ("the program's own icon", "real", True),
            ("no icon file", None, False),
            ("a file that is no image", b"not an icon", False),
        ]
        for name, icon, expected in cases:
            with self.subTest(name):
                app = AppCopy(icon=icon)
                self.addCleanup(app.cleanup)
                program, window = self.start(app)
                self.assertEqual(has_icon(self.display, window), expected)
                self.close_and_expect_exit(program, window)

    def test_background_and_context_menu(self):
        # A page that paints no background of its own, with one field.
        page = ('<!DOCTYPE html><meta charset="utf-8"><body style="margin:0">'
                '<input style="position:absolute;left:10px;top:10px;width:300px;height:40px" value="文字">'
                '<p style="position:absolute;left:10px;top:300px">文字</p></body>')
        app = AppCopy(page=page)
        self.addCleanup(app.cleanup)
        program, window = self.start(app)

        # The window shows its background colour before the page has loaded, so the
        # field's white must be drawn too: a click before that reaches no field.
        def background_and_field_shown():
            histogram = colour_histogram(self.display, window)
            return (histogram.get(PAGE_BACKGROUND, 0) > 0.9 * 820 * 680
                    and histogram.get("#FFFFFF", 0) > 0.8 * 300 * 40)
        wait_until(background_and_field_shown, 30, "the window's background colour and the field", interval=0.5)

        # Right-clicking opens a menu (a window of its own) only over the field.
        for x, y, menu_expected in [(100, 30, True), (30, 310, False), (400, 500, False)]:
            with self.subTest(x=x, y=y):
                x_tool(self.display, "xdotool", "mousemove", "--window", str(window), str(x), str(y))
                x_tool(self.display, "xdotool", "click", "3")

                def menus():
                    return [w for w in guikit.visible_windows(self.display, program.pid) if w != window]
                if menu_expected:
                    # A loaded machine may take a while to map the menu.
                    wait_until(menus, 30, "the field's menu", interval=0.25)
                else:
                    time.sleep(1)
                    self.assertEqual(menus(), [])
                x_tool(self.display, "xdotool", "key", "Escape")
                wait_until(lambda: guikit.visible_windows(self.display, program.pid) == [window], 15, "the menu to close")
        self.close_and_expect_exit(program, window)

    def test_webdriver_cannot_take_over_a_normal_start(self):
        app = AppCopy()
        self.addCleanup(app.cleanup)
        with self.assertRaises((TimeoutError, AssertionError)):
            guikit.WebDriver(app, self.display, args=(), session_timeout=15)


if __name__ == "__main__":
    unittest.main()
