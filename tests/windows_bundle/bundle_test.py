#!/usr/bin/env python3
"""Starts the unzipped Windows bundle under wine, as a new user would, and checks what it shows.

bundle_test.py ZIP PLUGIN_DIR INSTALLER_SEND SCREENS_DIR [cut-core]

The zip is unzipped into a new folder and its Norvale.exe started with no data of an earlier run in
the prefix's user folder. The program runs with the end-to-end driver plugin (tests/e2e/driver), which connects back to a
port of this machine's loopback; through it the test waits for the onboarding page and reads its
texts, and saves a screenshot of it into SCREENS_DIR. The host's window, read on the X side (wine
draws a top-level window as an X window named by its title, wine's frame included), stands at
(10, 10) with a client area of the app's size: 1440x800, each side limited to the screen's less 10
(app/entry/window_size.cpp), so a small screen gets a smaller window, moved up and left as far as it
must to be whole on the screen. Then installer_send.exe posts
the installer's shutdown message, and the program must end by itself with exit code 0 while no
meeting records. With cut-core the bundle's qs_core.dll is cut in half first: the program must fill
its window with why it cannot start, in Chinese, and end with exit code 1 on "退出". Run through scripts/wine_test.sh, which makes the prefix and the X screen
(NORVALE_WINE_SCREEN sets its size).
"""

import atexit
import glob
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import zipfile

START_TIMEOUT_S = 120
EXIT_TIMEOUT_S = 60

# Where the host creates its window, and the app's size of its client area.
WINDOW_ORIGIN = (10, 10)
APP_SIZE = (1440, 800)
# Wine's frame around the client area of the host's window (resizable, without a caption).
FRAME_PX = 3


def windows_path(path):
    """The path as wine's programs see it. winepath once printed something else than a path (bytes
    that are no UTF-8, in the rig's Chinese locale) on a busy machine: its answer is taken only when it
    is a drive path, asked again otherwise, and shown when it never is."""
    answers = []
    for _ in range(3):
        result = subprocess.run(["winepath", "-w", path], check=True, capture_output=True)
        answer = result.stdout.decode("utf-8", errors="replace").strip()
        if re.fullmatch(r"[A-Za-z]:\\[^\r\n]*", answer):
            return answer
        answers.append((result.stdout, result.stderr))
    raise RuntimeError(f"winepath gave no Windows path for {path}: {answers!r}")


class Driver:
    def __init__(self, connection):
        self.connection = connection
        self.buffer = b""
        self.next_id = 1

    def read_message(self, deadline):
        while b"\n" not in self.buffer:
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise TimeoutError("no answer from the program")
            self.connection.settimeout(remaining)
            chunk = self.connection.recv(65536)
            if not chunk:
                raise ConnectionError("the program closed the driver's connection")
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return json.loads(line)

    def call(self, command, timeout_s=90, **arguments):
        request = {"id": self.next_id, "cmd": command, **arguments}
        self.next_id += 1
        self.connection.sendall(json.dumps(request).encode() + b"\n")
        deadline = time.monotonic() + timeout_s
        while True:
            answer = self.read_message(deadline)
            if answer.get("id") == request["id"]:
                if not answer.get("ok"):
                    raise AssertionError(f"{command} {arguments}: {answer}")
                return answer


def x_windows():
    """The X windows of this screen as (id, name, width, height, x, y), x and y on the screen."""
    tree = subprocess.run(["xwininfo", "-root", "-tree"], check=True, capture_output=True,
                          text=True).stdout
    windows = []
    for line in tree.splitlines():
        # 0x600001 "Norvale": ("norvale.exe" "Norvale.exe")  1446x806+10+10  +10+10
        match = re.match(r'\s*(0x[0-9a-f]+) "(.*)":.*\s(\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+\+(-?\d+)\+(-?\d+)\s*$',
                         line)
        if match:
            windows.append((match.group(1), match.group(2), int(match.group(3)), int(match.group(4)),
                            int(match.group(5)), int(match.group(6))))
    return windows


def screen_size():
    root = subprocess.run(["xwininfo", "-root"], check=True, capture_output=True, text=True).stdout
    match = re.search(r"Width: (\d+).*?Height: (\d+)", root, re.S)
    return int(match.group(1)), int(match.group(2))


def viewable(window_id):
    info = subprocess.run(["xwininfo", "-id", window_id], check=True, capture_output=True,
                          text=True).stdout
    return "Map State: IsViewable" in info


def check_window(screen, screens):
    """The host's window: at the origin, its client area the app's size limited to the screen."""
    windows = x_windows()
    hosts = [w for w in windows if w[1] == "Norvale" and viewable(w[0])]
    if shutil.which("import"):
        # The whole X screen, wine's frame and all, beside the driver's picture of the window.
        subprocess.run(["import", "-window", "root",
                        os.path.join(screens, f"windows-x-screen-{screen[0]}x{screen[1]}.png")],
                       check=False)
    if len(hosts) != 1:
        return f"not one shown X window named Norvale on the {screen[0]}x{screen[1]} screen: {windows}"
    _, _, width, height, x, y = hosts[0]
    client = (width - 2 * FRAME_PX, height - 2 * FRAME_PX)
    expected = (min(APP_SIZE[0], screen[0] - 10), min(APP_SIZE[1], screen[1] - 10))
    # At the host's corner where the window fits there; moved up and left just enough to be whole on
    # the screen, frame and all, where it does not.
    corner = tuple(min(WINDOW_ORIGIN[i], screen[i] - expected[i] - 2 * FRAME_PX) for i in (0, 1))
    if (x, y) != corner or client != expected:
        return (f"on the {screen[0]}x{screen[1]} screen the host's window stands at ({x}, {y}) with a "
                f"{client[0]}x{client[1]} client area, not at {corner} with "
                f"{expected[0]}x{expected[1]}")
    print(f"bundle_test: on the {screen[0]}x{screen[1]} screen the host's window stands at ({x}, {y}) "
          f"with a {client[0]}x{client[1]} client area")
    return None


def fail(message, program=None):
    print(f"bundle_test: FAILED: {message}", file=sys.stderr)
    if program is not None and program.poll() is None:
        program.kill()
    sys.exit(1)


def expect_exit(program, expected, after):
    """The program ends by itself within EXIT_TIMEOUT_S with the exit code `expected`."""
    try:
        code = program.wait(timeout=EXIT_TIMEOUT_S)
    except subprocess.TimeoutExpired:
        fail(f"the program did not end after {after}", program)
    if code != expected:
        fail(f"the program ended with exit code {code} after {after}")


def launch(zip_path, plugin_dir, screens, prepare=None):
    """Unzips the bundle into a new folder (prepare(bundle) may change it), starts its Norvale.exe as a
    new user with the driver plugin, and returns (program, driver, env, started)."""
    os.makedirs(screens, exist_ok=True)
    unzipped = tempfile.mkdtemp(prefix="norvale-bundle-")
    atexit.register(shutil.rmtree, unzipped, True)
    with zipfile.ZipFile(zip_path) as archive:
        archive.extractall(unzipped)
    bundle = os.path.join(unzipped, "Norvale")
    if prepare is not None:
        prepare(bundle)
    # A new user: nothing of an earlier run under the prefix's application data.
    for folder in glob.glob(os.path.join(os.environ["WINEPREFIX"], "drive_c/users/*/AppData/Roaming/Norvale")):
        shutil.rmtree(folder)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    port = listener.getsockname()[1]

    env = dict(os.environ)
    env.update({
        "NORVALE_E2E_SOCKET": f"tcp:{port}",
        "NORVALE_E2E_SCREENS": windows_path(screens),
        # The driver's own Qt module (Qt Network) is not part of the bundle: it sits beside the plugin.
        "WINEPATH": windows_path(os.path.join(plugin_dir, "generic")),
        "LANG": "zh_CN.UTF-8",
        "LC_ALL": "zh_CN.UTF-8",
    })
    env.pop("NORVALE_TEST_MODE", None)
    env.pop("QT_QPA_PLATFORM", None)
    started = time.monotonic()
    # Wine keeps the QT_ variables of this side from Windows programs: a batch file sets them inside
    # and starts the program, ending with its exit code.
    launcher = os.path.join(unzipped, "start.cmd")
    with open(launcher, "w", newline="\r\n") as script:
        script.write("@echo off\n")
        script.write(f'set "QT_PLUGIN_PATH={windows_path(plugin_dir)}"\n')
        script.write('set "QT_QPA_GENERIC_PLUGINS=norvale-e2e"\n')
        script.write(f'"{windows_path(os.path.join(bundle, "Norvale.exe"))}"\n')
        script.write("exit /b %ERRORLEVEL%\n")
    program = subprocess.Popen(["wine", "cmd", "/c", windows_path(launcher)], env=env,
                               stdin=subprocess.DEVNULL)
    listener.settimeout(START_TIMEOUT_S)
    try:
        connection, _ = listener.accept()
    except socket.timeout:
        fail("the program never connected to the driver's port", program)
    listener.close()
    driver = Driver(connection)
    try:
        driver.read_message(time.monotonic() + START_TIMEOUT_S)  # the driver's hello
    except (TimeoutError, ConnectionError) as error:
        fail(str(error), program)
    return program, driver, env, started


def first_start(zip_path, plugin_dir, installer_send, screens):
    program, driver, env, started = launch(zip_path, plugin_dir, screens)
    try:
        driver.call("wait", key="page-onboarding", timeout=START_TIMEOUT_S * 1000,
                    timeout_s=START_TIMEOUT_S + 10)
        shown_s = time.monotonic() - started
        page = driver.call("get", key="page-onboarding")
        for text in ("欢迎使用 Norvale", "隐私优先的智能会议助手"):
            if text not in page.get("deepText", ""):
                fail(f"the onboarding page does not say {text!r}: {page.get('deepText')!r}", program)
        screen = screen_size()
        driver.call("screen", name=f"windows-onboarding-{screen[0]}x{screen[1]}")
        window_fault = check_window(screen, screens)
        if window_fault:
            fail(window_fault, program)
    except (AssertionError, TimeoutError, ConnectionError) as error:
        fail(str(error), program)
    print(f"bundle_test: the onboarding page was shown {shown_s:.1f} s after the start")

    sender = subprocess.run(["wine", installer_send], env=env, capture_output=True, text=True)
    if sender.returncode != 0:
        fail(f"installer_send found no window: {sender.stdout}{sender.stderr}", program)
    sent = time.monotonic()
    expect_exit(program, 0, "the installer's message")
    print(f"bundle_test: the program ended with exit code 0, {time.monotonic() - sent:.1f} s after "
          "the installer's message")


def cut_core(zip_path, plugin_dir, screens):
    """The core library cut in half: the window is filled with why, in Chinese and without the
    loader's words or a stack, and "退出" ends the program with exit code 1."""
    def cut(bundle):
        core = os.path.join(bundle, "data", "qs_core.dll")
        size = os.path.getsize(core)
        with open(core, "r+b") as library:
            library.truncate(size // 2)

    program, driver, _, _ = launch(zip_path, plugin_dir, screens, prepare=cut)
    try:
        driver.call("wait", key="start-failure", timeout=START_TIMEOUT_S * 1000,
                    timeout_s=START_TIMEOUT_S + 10)
        reason = driver.call("get", key="start-failure-reason").get("text", "")
        print(f"bundle_test: the start-failure page says: {reason}")
        path = re.search(r"[A-Z]:\\\S*qs_core\.dll", reason)
        if path is None or "/" in path.group(0):
            fail(f"the reason does not name the library by its Windows path: {reason!r}", program)
        words = reason.replace(path.group(0), "")
        if re.search(r"[A-Za-z]", words) or "#0" in reason:
            fail(f"the reason has words other than Chinese, or a stack: {reason!r}", program)
        screen = screen_size()
        driver.call("screen", name=f"windows-start-failure-{screen[0]}x{screen[1]}")
        time.sleep(2)  # wine's copy of the window on the X screen, for the picture check_window takes
        window_fault = check_window(screen, screens)
        if window_fault:
            fail(window_fault, program)
        # The page fills the app's part of the window: its geometry is the window's client area.
        tree = driver.call("tree").get("tree", "")
        line = next((row for row in tree.splitlines() if "#start-failure " in row + " "), "")
        size = re.search(r"\[(-?\d+),(-?\d+) (\d+)x(\d+)\]", line)
        expected = (min(APP_SIZE[0], screen[0] - 10), min(APP_SIZE[1], screen[1] - 10))
        if size is None or (int(size.group(3)), int(size.group(4))) != expected:
            fail(f"the start-failure page does not fill the {expected[0]}x{expected[1]} window: {line!r}",
                 program)
        driver.call("click", key="start-failure-quit")
    except (AssertionError, TimeoutError, ConnectionError) as error:
        fail(str(error), program)
    expect_exit(program, 1, "退出 on the start-failure page")
    print("bundle_test: 退出 on the start-failure page ended the program with exit code 1")


def main():
    zip_path, plugin_dir, installer_send, screens = sys.argv[1:5]
    if sys.argv[5:6] == ["cut-core"]:
        cut_core(zip_path, plugin_dir, screens)
    else:
        first_start(zip_path, plugin_dir, installer_send, screens)


if __name__ == "__main__":
    main()
