#!/usr/bin/env python3
"""Makes the README's pictures of the interface again: docs/pictures/*.png.

They are the pictures the rendered end-to-end sessions read back from the Direct3D 9 device under
Wine (tests/e2e/rendered_test.py): the interaction card with the subtitle, the phone on Contacts, in
a conversation, on Settings and on its meetings, the status panel and the themed pause menu (its
background picture is chosen at random). This builds what the sessions need in build/win32, boots
its Wine prefix when it is not booted yet (as ./test.sh does), plays the sessions and copies the
pictures of the sessions that passed.

Usage: tools/make_interface_pictures.py [--out docs/pictures]
"""
import argparse
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build", "win32")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", default=os.path.join(ROOT, "docs", "pictures"))
    args = parser.parse_args()
    subprocess.run(["cmake", "--preset", "win32"], cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", "--preset", "win32", "-j", str(os.cpu_count() or 2), "--target", "e2e_host",
                    "e2e_package"], cwd=ROOT, check=True)
    prefix = os.path.join(BUILD, "wineprefix")
    env = dict(os.environ, WINEPREFIX=prefix, WINEARCH="win32", WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
    if not os.path.isfile(os.path.join(prefix, ".booted")):
        subprocess.run(["wineboot", "-i"], env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=env, check=True)
        subprocess.run(["wine", "reg", "add", "HKCU\\Software\\Wine\\WineDbg", "/v", "ShowCrashDialog", "/t",
                        "REG_DWORD", "/d", "0", "/f"], env=env, check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=env, check=True)
        open(os.path.join(prefix, ".booted"), "w").close()
    return subprocess.call([sys.executable, os.path.join(ROOT, "tests", "e2e", "rendered_test.py"),
                            "--setup", os.path.join(BUILD, "e2e", "VelmarraSetup.exe"),
                            "--host", os.path.join(BUILD, "tests", "e2e_host.exe"), "--prefix", prefix,
                            "--work", os.path.join(BUILD, "e2e", "pictures"), "--pictures", args.out], env=env)


if __name__ == "__main__":
    sys.exit(main())
