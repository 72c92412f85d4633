#!/usr/bin/env python3
"""`make run` as a new user runs it, on a bundle of the build: scripts/run.sh with no display.

The script starts the program under xvfb-run with the tray panel; the program must reach a new
user's first page (the onboarding, drawn: its picture is saved beside the other screens) and end
with code 0 when the user quits it (the title bar's close, then "直接退出"). The e2e driver plugin
is loaded to watch and click; the program is the bundle's own.

    make_run_test.py <source dir> <bundle program> <driver plugin dir> <screens dir>
"""
import os
import socket
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(sys.argv[1], "scripts"))
from e2e_driver import Driver, Failure  # noqa: E402


def main():
    if len(sys.argv) != 5:
        print(__doc__, file=sys.stderr)
        return 2
    source, program, plugins, screens = sys.argv[1:]
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "driver")
        server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        server.bind(path)
        server.listen(1)
        env = dict(os.environ)
        # What a user's shell has not: a display, and the variables the tests run under.
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "NORVALE_TEST_MODE"):
            env.pop(name, None)
        for name in ("appdata", "runtime", "instance"):
            os.mkdir(os.path.join(folder, name), 0o700)
        env.update(
            APPDATA=os.path.join(folder, "appdata"),
            XDG_RUNTIME_DIR=os.path.join(folder, "runtime"),
            QS_CORE_INSTANCE_DIR=os.path.join(folder, "instance"),
            QT_PLUGIN_PATH=plugins,
            QT_QPA_GENERIC_PLUGINS="norvale-e2e",
            NORVALE_E2E_SOCKET=path,
            NORVALE_E2E_SCREENS=screens,
        )
        console = open(os.path.join(folder, "console.txt"), "w+b")
        process = subprocess.Popen(["bash", os.path.join(source, "scripts", "run.sh"), program],
                                   env=env, stdout=console, stderr=subprocess.STDOUT,
                                   start_new_session=True)
        try:
            # A loaded machine's first start under the sanitizers takes its time; the wait is for
            # the program, not for a clock.
            server.settimeout(240)
            connection, _ = server.accept()
            driver = Driver(connection)
            driver.answer(0, timeout=60)  # the driver greets first
            driver.call("wait", key="page-onboarding", timeout=120000)
            driver.call("wait", key="onboarding-consent-checkbox", timeout=60000)
            driver.call("screen", name="make-run-first-page")
            driver.call("click", key="window-title-bar-close")
            driver.call("wait", key="close-ask-exit", timeout=60000)
            try:
                driver.call("click", key="close-ask-exit")
            except Failure:
                pass  # the program may end before it answers; its exit code tells
            code = process.wait(240)
            console.seek(0)
            output = console.read().decode("utf-8", "replace")
            if "No display found" not in output:
                raise Failure("run.sh did not start the program under xvfb-run")
            if code != 0:
                raise Failure("the program ended with %d" % code)
            print("make run: first page shown and a clean exit")
            return 0
        except (Failure, OSError, subprocess.TimeoutExpired) as error:
            print("make_run_test: %s" % error, file=sys.stderr)
            if process.poll() is None:
                os.killpg(process.pid, 9)
                process.wait()
            console.seek(0)
            sys.stderr.write(console.read().decode("utf-8", "replace"))
            return 1


if __name__ == "__main__":
    sys.exit(main())
