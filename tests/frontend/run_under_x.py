#!/usr/bin/env python3
"""Starts the built front end as a player would, on a real X server (Xvfb): in a game folder of
its own with the game stand-in, the catalogues, a performance table naming the card and a
settings file, so that it opens straight on its main window. Waits for that window, presses
Escape in it with xdotool, and checks that the program ends with 0 and started no game.

usage: run_under_x.py <front end> <game stand-in> <translations folder> <scratch folder>"""
import os
import shutil
import signal
import subprocess
import sys
import time

PERF_TABLE = ("1\r\nVendor\tDevice\tGeom\tAniso1\tAniso2\tAniso4\tAniso8\tAniso16\tPArith11\tPTexD11\tPArith20\r\n"
              "10de 0322 95.5 310 290 270 250 230 120 80 60\r\n")
EDITION = "Ostrel"


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def wait_for(predicate, seconds, what):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = predicate()
        if value:
            return value
        time.sleep(0.05)
    fail("timed out waiting for " + what)


def prepare(front_end, game, translations, scratch):
    shutil.rmtree(scratch, ignore_errors=True)
    folder = os.path.join(scratch, "game")
    os.makedirs(os.path.join(folder, "GameData"))
    shutil.copy2(front_end, os.path.join(folder, "brask"))
    shutil.copy2(game, os.path.join(folder, EDITION))
    shutil.copytree(translations, os.path.join(folder, "GameData", "Translations"))
    with open(os.path.join(folder, "GameData", "GfxDevicePerfs.txt"), "w", newline="") as f:
        f.write(PERF_TABLE)
    profile = os.path.join(scratch, "device.profile")
    with open(profile, "w") as f:
        f.write("gfx.vendor_id = 0x10de\ngfx.device_id = 0x0322\n")
    runtime = os.path.join(scratch, "runtime")
    os.makedirs(runtime, mode=0o700)
    env = dict(os.environ)
    env.pop("QT_QPA_PLATFORM", None)
    env.update({"BRASK_DEVICE_PROFILE": profile, "BRASK_REGISTRY_DIR": os.path.join(scratch, "registry"),
                "XDG_RUNTIME_DIR": runtime, "BRASK_SHELL_OPENER": "/bin/true", "ASAN_OPTIONS": "detect_leaks=0"})
    return folder, env


def main():
    if len(sys.argv) != 5:
        fail(__doc__)
    front_end, game, translations, scratch = sys.argv[1:]
    if not shutil.which("Xvfb") or not shutil.which("xdotool"):
        fail("Xvfb and xdotool are needed (scripts/install-deps installs them)")
    folder, env = prepare(front_end, game, translations, scratch)

    # The server picks a free display and tells its number when it is ready.
    ready, told = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(told), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, pass_fds=(told,))
    os.close(told)
    try:
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(ready, 16)
            if not chunk:
                fail("the X server did not start")
            number += chunk
        os.close(ready)
        display = ":" + number.decode().strip()
        env["DISPLAY"] = display
        # A first start writes the settings after its network question: answer it with Escape
        # (Cancel), then leave the main window with Escape (Exit).
        program = subprocess.Popen([os.path.join(folder, "brask")], cwd=scratch, env=env)

        def window(name):
            r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name], env=env, capture_output=True,
                               text=True)
            ids = r.stdout.split()
            return ids[0] if r.returncode == 0 and ids else None

        def press_escape(win):
            # A real key press (XTEST) into the window that has the focus.
            subprocess.run(["xdotool", "windowfocus", "--sync", win], env=env, capture_output=True, timeout=10)
            subprocess.run(["xdotool", "key", "Escape"], env=env, capture_output=True, timeout=10)

        def escape_until(name, done, what):
            end = time.monotonic() + 60
            while time.monotonic() < end:
                if done():
                    return
                win = window(name)
                if win:
                    press_escape(win)
                time.sleep(0.3)
            fail("timed out waiting for " + what)

        wait_for(lambda: window("^" + EDITION + "$"), 60, "the network question")
        escape_until("^" + EDITION + "$", lambda: window("^" + EDITION + " [a-z][a-z]$") or program.poll() is not None,
                     "the main window")
        if program.poll() is not None:
            fail("the front end ended before its main window showed (code %d)" % program.returncode)
        escape_until("^" + EDITION + " [a-z][a-z]$", lambda: program.poll() is not None, "the end of the front end")
        try:
            code = program.wait(timeout=30)
        except subprocess.TimeoutExpired:
            program.kill()
            fail("the front end did not end after Escape")
        if code != 0:
            fail("the front end ended with %d" % code)
        if os.path.exists(os.path.join(folder, "fakegame.log")):
            fail("a game was started: " + open(os.path.join(folder, "fakegame.log")).read())
        if not os.path.exists(os.path.join(folder, "Default.SystemConfig.Kvn")):
            fail("no settings file was written")
        print("the front end opened its main window on " + display + " and ended on Escape")
    finally:
        server.send_signal(signal.SIGTERM)
        server.wait()


if __name__ == "__main__":
    main()
