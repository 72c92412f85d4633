#!/usr/bin/env python3
"""Signs a new user in once through the stand-in core, for runs that need a returning user.

Starts the program with the e2e driver on a socket of its own, walks a first start through the
onboarding (consent, the phone number and the stand-in's code, the terms step finished without
terms) to the app shell, and quits as a user does (the title bar's close, "直接退出"). The folders
in the environment (APPDATA, QS_CORE_INSTANCE_DIR, XDG_RUNTIME_DIR, QT_PLUGIN_PATH, DISPLAY, ...)
are the caller's; a later start with the same APPDATA opens the signed-in home page.

    e2e-sign-in.py <program>

Exits 0 once the program has ended by itself with 0; otherwise prints what failed and the
program's output, and exits 1.
"""
import os
import socket
import subprocess
import sys
import tempfile

from e2e_driver import Driver, Failure

PHONE = "13800138000"
CODE = "246810"


def main():
    if len(sys.argv) != 2:
        print("usage: e2e-sign-in.py <program>", file=sys.stderr)
        return 2
    program = sys.argv[1]
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "driver")
        server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        server.bind(path)
        os.chmod(path, 0o600)
        server.listen(1)
        server.settimeout(60)
        env = dict(os.environ)
        env.pop("NORVALE_TEST_MODE", None)
        env.pop("NORVALE_E2E_EXIT_AT_FRAME", None)
        env["QT_QPA_GENERIC_PLUGINS"] = "norvale-e2e"
        env["NORVALE_E2E_SOCKET"] = path
        env["QS_CORE_SMS_CODE"] = CODE
        console = open(os.path.join(folder, "console.txt"), "w+b")
        process = subprocess.Popen([program], env=env, stdout=console, stderr=subprocess.STDOUT)
        try:
            connection, _ = server.accept()
            driver = Driver(connection)
            driver.answer(0)  # the driver greets first
            onboard(driver)
            code = process.wait(60)
            if code != 0:
                raise Failure("the program ended with %d" % code)
            return 0
        except (Failure, OSError, subprocess.TimeoutExpired) as error:
            print("e2e-sign-in: %s" % error, file=sys.stderr)
            if process.poll() is None:
                process.kill()
                process.wait()
            console.seek(0)
            sys.stderr.write(console.read().decode("utf-8", "replace"))
            return 1


def onboard(driver):
    wait = lambda key, **more: driver.call("wait", key=key, timeout=30000, **more)
    wait("onboarding-consent-checkbox")
    driver.call("click", key="onboarding-consent-checkbox")
    wait("onboarding-intro-next", enabled=True)
    driver.call("click", key="onboarding-intro-next")
    wait("login-phone")
    driver.call("type", key="login-phone", text=PHONE)
    wait("login-send-sms", enabled=True)
    driver.call("click", key="login-send-sms")
    wait("login-expire-hint")
    driver.call("type", key="login-code", text=CODE)
    wait("login-submit", enabled=True)
    driver.call("click", key="login-submit")
    wait("bg-submit", enabled=True)
    driver.call("click", key="bg-submit")
    wait("page-home")
    driver.call("click", key="window-title-bar-close")
    wait("close-ask-exit")
    try:
        driver.call("click", key="close-ask-exit")
    except Failure:
        pass  # the program may end before it answers; its exit code tells


if __name__ == "__main__":
    sys.exit(main())
