#!/usr/bin/env python3
"""Runs a Windows program under Wine on a virtual X display (Xvfb) of its own.

Direct3D 9 under Wine needs a display: this starts Xvfb, gives the program a Wine desktop of its own
on that display (so that the shared prefix's other programs and their windows stay out of its way),
runs it and stops Xvfb again. The Wine prefix is the one the Wine tests share; its wineserver is left
running for the tests beside this one.

Usage: run_on_display.py --wine WINE PROGRAM [ARGS...]   (WINEPREFIX and the rest come from the environment)
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys

sys.dont_write_bytecode = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--wine", default="wine")
    parser.add_argument("program")
    parser.add_argument("args", nargs=argparse.REMAINDER)
    options = parser.parse_args()

    xvfb = shutil.which("Xvfb")
    if xvfb is None:
        print("Xvfb is missing (tools/install-deps.sh installs it)")
        return 1
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    exe = os.path.basename(options.program)
    desktop = "Velmarra" + os.path.splitext(exe)[0]
    for key, name, value in [(f"HKCU\\Software\\Wine\\AppDefaults\\{exe}\\Explorer", "Desktop", desktop),
                             ("HKCU\\Software\\Wine\\Explorer\\Desktops", desktop, "1280x720")]:
        result = subprocess.run([options.wine, "reg", "add", key, "/v", name, "/d", value, "/f"], env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
        if result.returncode != 0:
            print(f"reg add {key} /v {name} failed: {result.stdout.decode('utf-8', 'replace')[-2000:]}")
            return 1

    read_end, write_end = os.pipe()
    server = subprocess.Popen([xvfb, "-displayfd", str(write_end), "-nolisten", "tcp", "-screen", "0",
                               "1280x720x24"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as f:
        display = f.readline().strip()
    try:
        if not display.isdigit():
            print("Xvfb did not start")
            return 1
        env["DISPLAY"] = ":" + display
        return subprocess.call([options.wine, options.program, *options.args], env=env, timeout=280)
    finally:
        server.send_signal(signal.SIGTERM)
        server.wait(timeout=30)


if __name__ == "__main__":
    sys.exit(main())
