"""Shared pieces of the window tests: a private X display, a loopback HTTP server,
a copy of the program in a temporary folder, a WebDriver client and process
clean-up. Everything started here is stopped here, and nothing else."""

import contextlib
import http.server
import json
import os
import pathlib
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time
import urllib.error
import urllib.request

BUILD_DIR = pathlib.Path(os.environ.get("VELMO_BUILD_DIR", "."))


def wait_until(condition, timeout, what, interval=0.05):
    """Polls `condition` until it returns a true value, which is returned."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)


def children_of(pid):
    """Direct children of `pid`, from /proc."""
    found = []
    for entry in pathlib.Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            stat = (entry / "stat").read_text()
        except OSError:
            continue
        # The command name may hold blanks and parentheses; the fields follow the last ')'.
        fields = stat[stat.rindex(")") + 2:].split()
        if int(fields[1]) == pid:
            found.append(int(entry.name))
    return found


def descendants_of(pid):
    result, queue = [], [pid]
    while queue:
        for child in children_of(queue.pop()):
            result.append(child)
            queue.append(child)
    return result


def command_line(pid):
    """The arguments of `pid` as texts; empty once the process is gone."""
    try:
        raw = pathlib.Path(f"/proc/{pid}/cmdline").read_bytes()
    except OSError:
        return []
    return [part.decode(errors="replace") for part in raw.split(b"\0")[:-1]]


def command_of(pid):
    line = command_line(pid)
    return line[0] if line else ""


def alive(pid):
    try:
        state = pathlib.Path(f"/proc/{pid}/stat").read_text()
    except OSError:
        return False
    return state[state.rindex(")") + 2] != "Z"


def kill_tree(pids):
    """SIGKILLs the given processes (known by pid, started by this test)."""
    for pid in pids:
        with contextlib.suppress(ProcessLookupError):
            os.kill(pid, signal.SIGKILL)


def stop(process, timeout=5):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


@contextlib.contextmanager
def xvfb(screen="1280x900x24"):
    """A private X server of the given screen size on a free display number; yields
    the DISPLAY value. Without -noreset the server resets each time its last client
    leaves (every xdotool call), and a program connecting meanwhile finds no display."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen, "-nolisten", "tcp", "-noreset"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    try:
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise AssertionError("Xvfb did not report a display")
        yield f":{number}"
    finally:
        stop(server)


class LoopbackServer:
    """A threaded HTTP server on 127.0.0.1 that serves one folder and remembers
    every path it was asked for. `throttle` (bytes per second) slows file bodies;
    `stall_after` (bytes) stops a body there until the server shuts down (at most
    a minute), which keeps a client waiting in silence."""

    def __init__(self, folder, throttle=None, stall_after=None):
        requests = self.requests = []
        lock = self.lock = threading.Lock()
        closing = self.closing = threading.Event()

        class Handler(http.server.SimpleHTTPRequestHandler):
            def __init__(self, *args, **kwargs):
                super().__init__(*args, directory=str(folder), **kwargs)

            def log_message(self, *args):
                pass

            def send_head(self):
                with lock:
                    requests.append(self.path)
                return super().send_head()

            def copyfile(self, source, destination):
                if stall_after is not None:
                    destination.write(source.read(stall_after))
                    destination.flush()
                    closing.wait(60)
                    return
                if throttle is None:
                    return super().copyfile(source, destination)
                while chunk := source.read(max(1, throttle // 20)):
                    destination.write(chunk)
                    time.sleep(0.05)

        class Server(http.server.ThreadingHTTPServer):
            daemon_threads = True

            def handle_error(self, request, client_address):
                pass  # a client that hangs up early (a killed download) is no failure of the server

        self.httpd = Server(("127.0.0.1", 0), Handler)
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)

    def url(self, path):
        return f"http://127.0.0.1:{self.port}/{path}"

    def seen(self):
        with self.lock:
            return list(self.requests)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.closing.set()
        self.httpd.shutdown()
        self.httpd.server_close()


def make_sample_video(path, seconds=2):
    """A small real mp4 (video and audio), made by ffmpeg."""
    subprocess.run(
        ["ffmpeg", "-v", "error", "-y",
         "-f", "lavfi", "-i", f"testsrc=duration={seconds}:size=320x240:rate=15",
         "-f", "lavfi", "-i", f"sine=frequency=440:duration={seconds}",
         "-c:v", "mpeg4", "-c:a", "aac", "-shortest", str(path)],
        check=True, timeout=60)


# The window's WM_CLASS as xprop shows it: instance and class are both the application id.
WINDOW_CLASS = '"io.github.velmo.Velmo", "io.github.velmo.Velmo"'


class AppCopy:
    """The program with its page and icon copied into a temporary folder (a
    development run), so that its history file and the user's home stay there.
    `page`: the page's text, or None for the real page; `icon`: "real", None for
    no icon file, or the bytes of the icon file."""

    def __init__(self, page=None, icon="real", folder_name="app"):
        self.root = pathlib.Path(tempfile.mkdtemp(prefix="velmo-gui-"))
        self.folder = self.root / folder_name
        self.folder.mkdir(parents=True)
        self.home = self.root / "home"
        self.home.mkdir()
        self.binary = self.folder / "velmo"
        shutil.copy2(BUILD_DIR / "velmo", self.binary)
        if page is None:
            shutil.copy2(BUILD_DIR / "ui.html", self.folder / "ui.html")
        else:
            (self.folder / "ui.html").write_text(page, encoding="utf-8")
        if icon == "real":
            shutil.copy2(BUILD_DIR / "velmo_icon.ico", self.folder / "velmo_icon.ico")
        elif icon is not None:
            (self.folder / "velmo_icon.ico").write_bytes(icon)

    @property
    def history_file(self):
        return self.folder / "history.json"

    @property
    def default_out(self):
        return self.home / "Downloads" / "Velmo下载"

    def environment(self, display):
        return user_environment(display, self.home, self.root / "run")

    def error_output(self):
        """What the programs started by `start` wrote to stderr."""
        try:
            return (self.root / "stderr.txt").read_text(errors="replace")
        except OSError:
            return ""

    def start(self, display):
        """Starts the program directly (not under WebDriver)."""
        with open(self.root / "stderr.txt", "ab") as errors:
            return subprocess.Popen([str(self.binary)], env=self.environment(display), stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=errors)

    def cleanup(self):
        shutil.rmtree(self.root, ignore_errors=True)


def user_environment(display, home, runtime_dir):
    """The environment of a user whose home is `home`, on `display`, without a
    session bus, so nothing outside the test's folders is read or written."""
    env = dict(os.environ)
    env.update(DISPLAY=display, HOME=str(home),
               XDG_CONFIG_HOME=str(home / ".config"), XDG_CACHE_HOME=str(home / ".cache"),
               XDG_DATA_HOME=str(home / ".local/share"), XDG_RUNTIME_DIR=str(runtime_dir),
               NO_AT_BRIDGE="1")
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    runtime_dir.mkdir(mode=0o700, parents=True, exist_ok=True)
    return env


def x_tool(display, *args, check=True):
    """Runs an X client (xdotool, xprop, xwininfo, import) on `display`; returns its stdout."""
    env = dict(os.environ, DISPLAY=display)
    done = subprocess.run(list(args), env=env, capture_output=True, timeout=30)
    if check and done.returncode != 0:
        raise AssertionError(f"{args[0]} failed: {done.stderr.decode(errors='replace')}")
    return done.stdout


def visible_windows(display, pid):
    """Visible top-level windows of process `pid`."""
    out = x_tool(display, "xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid), "--name", ".*",
                 check=False)
    return [int(line) for line in out.split()]


def main_window(display, pid, timeout=60):
    """The program's main window, once it is shown. The limit is generous: a loaded
    machine may take long to start WebKit, and a program that has ended fails at once."""
    def found():
        if not alive(pid):
            raise AssertionError(f"the program (pid {pid}) ended before its window showed")
        for window in visible_windows(display, pid):
            if WINDOW_CLASS.encode() in x_tool(display, "xprop", "-id", str(window), "WM_CLASS", check=False):
                return window
        return None
    return wait_until(found, timeout, "the program's window")


def colour_histogram(display, window):
    """{"#RRGGBB": pixel count} of a screenshot of `window`."""
    shot = x_tool(display, "import", "-window", str(window), "png:-")
    env = dict(os.environ, DISPLAY=display)
    text = subprocess.run(["convert", "png:-", "-format", "%c", "histogram:info:-"], input=shot, env=env,
                          capture_output=True, timeout=60, check=True).stdout.decode()
    histogram = {}
    for line in text.splitlines():
        count, _, rest = line.partition(":")
        colour = next((word for word in rest.split() if word.startswith("#")), None)
        if colour and count.strip().isdigit():
            histogram[colour[:7].upper()] = histogram.get(colour[:7].upper(), 0) + int(count)
    return histogram


def close_window(display, window):
    """WM_DELETE_WINDOW, as a window manager's close button sends it."""
    env = dict(os.environ, DISPLAY=display)
    subprocess.run([os.environ["VELMO_CLOSE_WINDOW"], str(window)], env=env, check=True, timeout=10)


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


ELEMENT_KEY = "element-6066-11e4-a52e-4f735466cecf"


class WebDriver:
    """A minimal W3C WebDriver client for WebKitWebDriver, which launches the
    program with `args` ("--automation" lets the program accept the session)."""

    def __init__(self, app, display, args=("--automation",), session_timeout=60):
        self.app = app
        self.port = free_port()
        self.session = None
        self.driver = subprocess.Popen(["WebKitWebDriver", f"--port={self.port}"], env=app.environment(display),
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.base = f"http://127.0.0.1:{self.port}"
        try:
            wait_until(self._ready, 10, "WebKitWebDriver to listen")
            options = {"binary": str(app.binary), "args": list(args)}
            answer = self._call("POST", "/session",
                                {"capabilities": {"alwaysMatch": {"webkitgtk:browserOptions": options}}},
                                timeout=session_timeout)
        except BaseException:
            self.quit()
            raise
        self.session = f"/session/{answer['sessionId']}"

    def _ready(self):
        try:
            with urllib.request.urlopen(self.base + "/status", timeout=1):
                return True
        except OSError:
            return False

    def _call(self, method, path, body=None, timeout=20):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.base + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=timeout) as response:
                return json.loads(response.read())["value"]
        except urllib.error.HTTPError as error:
            raise AssertionError(f"WebDriver {method} {path}: {error.read().decode(errors='replace')}") from None

    def execute(self, script, *args):
        return self._call("POST", self.session + "/execute/sync", {"script": script, "args": list(args)})

    def execute_async(self, script, *args):
        """`script` ends by calling arguments[arguments.length - 1] with its result."""
        return self._call("POST", self.session + "/execute/async", {"script": script, "args": list(args)})

    def find(self, css):
        found = self._call("POST", self.session + "/element", {"using": "css selector", "value": css})
        return found[ELEMENT_KEY]

    def click(self, element):
        self._call("POST", f"{self.session}/element/{element}/click", {})

    def clear(self, element):
        self._call("POST", f"{self.session}/element/{element}/clear", {})

    def type(self, element, text):
        self._call("POST", f"{self.session}/element/{element}/value", {"text": text})

    def url(self):
        return self._call("GET", self.session + "/url")

    def program(self):
        """The pid of the one program the driver started."""
        programs = [pid for pid in descendants_of(self.driver.pid) if command_of(pid) == str(self.app.binary)]
        if len(programs) != 1:
            raise AssertionError(f"the driver should have started exactly one program, found {programs}")
        return programs[0]

    def wait_for_page(self, timeout=20):
        wait_until(lambda: self.execute("return document.readyState") == "complete", timeout, "the page to load")

    def page_state(self):
        """What the program's page tells the user about starting and running downloads,
        for a failure's message."""
        return self.execute(
            "const text = (id) => { const e = document.getElementById(id); return e ? e.textContent.trim() : null; };"
            "return {link: document.getElementById('link')?.value, linkMsg: text('link-msg'), phase: text('phase'),"
            " detail: text('detail'), jobs: text('jobs'), tools: text('tools-line')}")

    def wait_for_tool_check(self, timeout=60):
        """Waits until the program's page shows the start-up tool check's result. The
        check ends a moment after the page has loaded, and its banner then moves the
        controls below it: a click must not race it."""
        wait_until(lambda: self.execute("const line = document.getElementById('tools-line');"
                                        "return line !== null && line.textContent !== '正在检查工具…'"),
                   timeout, "the tool check's result", interval=0.25)
        self.execute_async("requestAnimationFrame(() => requestAnimationFrame(() => arguments[0](true)))")

    def quit(self):
        """Ends the session and stops the driver and whatever it started."""
        started = descendants_of(self.driver.pid)
        if self.session is not None:
            with contextlib.suppress(Exception):
                self._call("DELETE", self.session, timeout=10)
        stop(self.driver)
        kill_tree(pid for pid in started if alive(pid))


def process_group(pid):
    """The process group of `pid`, or None once it is gone."""
    try:
        stat = pathlib.Path(f"/proc/{pid}/stat").read_text()
    except OSError:
        return None
    return int(stat[stat.rindex(")") + 2:].split()[2])


def members_of_groups(groups):
    """Live processes (pids) whose process group is one of `groups`."""
    found = []
    for entry in pathlib.Path("/proc").iterdir():
        if entry.name.isdigit() and process_group(int(entry.name)) in groups and alive(int(entry.name)):
            found.append(int(entry.name))
    return found
