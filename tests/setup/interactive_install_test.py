#!/usr/bin/env python3
"""VelmarraSetup.exe's interactive run under Wine, driven as a person would drive it.

The real installer (the package ./build.sh makes) runs on a Wine desktop of its own on a virtual X
display (Xvfb). xdotool presses the keys and types the folder into its real dialogs: the intro box,
the folder dialog with a folder that has no gta_sa.exe, the not-found box (Retry), the folder dialog
again with a game folder whose gta_sa.exe is not the size of version 1.0 US, the version question
(Yes), and the success box. Before each key, the test reads the box on the screen with
window_text.exe (tests/setup/window_text.c), a small program on the same desktop that prints each
window's title and the texts of its controls, and checks the box's title, its text and its buttons.
Last it checks the exit code and the files installed, against the package's manifest and sources;
the folder without the game stays empty.

A failing step says which box it waited for and what was on the screen; the work folder is kept.

Usage: interactive_install_test.py --setup VelmarraSetup.exe --window-text window_text.exe
                                   --build-dir BUILD --work DIR [--wine wine]
       (WINEPREFIX and the rest come from the environment)
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
MANIFEST = os.path.join(ROOT, "setup", "package-manifest.tsv")
DESKTOP = "VelmarraSetupDialogs"
SETUP_NAME = DESKTOP + ".exe"  # a name of its own: the desktop is chosen by the program's name
TITLE = "Velmarra Setup"
FOLDER_TITLE = "GTA San Andreas klasörünü seç / Select your GTA San Andreas folder"
INTRO = ("Velmarra, GTA San Andreas 1.0 US için bir sosyal etkileşim modudur.\n"
         "Bir sonraki adımda oyunun klasörünü (gta_sa.exe olan) seçeceksin.\n\n"
         "Velmarra is a social mod for GTA San Andreas 1.0 US.\n"
         "Next, select your game folder (the one with gta_sa.exe).\n\n"
         "Devam? / Continue?")
NOT_FOUND = ("Bu klasörde gta_sa.exe yok. Başka bir klasör seç.\n"
             "gta_sa.exe was not found in this folder. Choose another one.")
VERSION = ("Bu gta_sa.exe 1.0 US sürümü gibi görünmüyor; mod büyük ihtimalle çalışmaz.\n"
           "This gta_sa.exe does not look like version 1.0 US; the mod will likely not run.\n\n"
           "Yine de kurulsun mu? / Install anyway?")
SUCCESS = "Velmarra kuruldu!\nVelmarra is installed!\n\n"
# The paragraph on the loader ends both its lines so: the name the installer gives the loader it
# ships stands before.
LOADER_LINES = ("ASI Loader da kuruldu (dinput8.dll).", "ASI Loader was installed too (dinput8.dll).")
WAIT = 60  # seconds for a box to appear


class StepFailed(Exception):
    pass


def check(condition, message):
    if not condition:
        raise StepFailed(message)


def wine_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Desktop:
    """Xvfb, and the installer's Wine desktop on it."""

    def __init__(self, wine, work, window_text):
        self.wine = wine
        self.env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        self.window_text = os.path.join(work, "window_text.exe")
        shutil.copyfile(window_text, self.window_text)
        self.xvfb = None

    def start(self):
        for exe in (SETUP_NAME, os.path.basename(self.window_text)):
            self.reg(f"HKCU\\Software\\Wine\\AppDefaults\\{exe}\\Explorer", "Desktop", DESKTOP)
        self.reg("HKCU\\Software\\Wine\\Explorer\\Desktops", DESKTOP, "1024x768")
        xvfb = shutil.which("Xvfb")
        check(xvfb is not None, "Xvfb is missing (tools/install-deps.sh test installs it)")
        check(shutil.which("xdotool") is not None, "xdotool is missing (tools/install-deps.sh test installs it)")
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen([xvfb, "-displayfd", str(write_end), "-nolisten", "tcp", "-screen", "0",
                                      "1024x768x24"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as f:
            display = f.readline().strip()
        check(display.isdigit(), "Xvfb did not start")
        self.env["DISPLAY"] = ":" + display

    def reg(self, key, name, value):
        result = subprocess.run([self.wine, "reg", "add", key, "/v", name, "/d", value, "/f"], env=self.env,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
        check(result.returncode == 0, f"reg add {key} /v {name}: {result.stdout.decode('utf-8', 'replace')[-1000:]}")

    def stop(self):
        if self.xvfb:
            self.xvfb.send_signal(signal.SIGTERM)
            self.xvfb.wait(timeout=30)

    def windows(self):
        """The visible windows of the desktop: a list of (title, [texts of its controls])."""
        result = subprocess.run([self.wine, self.window_text], env=self.env, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, timeout=60)
        found = []
        for line in result.stdout.decode("utf-8", "replace").splitlines():
            kind, _, text = line.partition(" ")
            text = text.replace("|", "\n")
            if kind == "window":
                found.append((text, []))
            elif kind == "text" and found:
                found[-1][1].append(text)
        return found

    def wait_for(self, title, what, test):
        """The texts of the window of that title once `test` (its texts) holds."""
        deadline = time.monotonic() + WAIT
        seen = []
        while time.monotonic() < deadline:
            seen = self.windows()
            for window, texts in seen:
                if window == title and test(texts):
                    time.sleep(0.5)  # the box takes the keyboard focus once it is shown
                    return texts
            time.sleep(0.5)
        raise StepFailed(f"no {what} within {WAIT} s; on the screen: {seen}")

    def key(self, *keys):
        subprocess.run(["xdotool", "key", "--delay", "50", *keys], env=self.env, check=True, timeout=30)

    def type(self, text):
        subprocess.run(["xdotool", "type", "--delay", "30", text], env=self.env, check=True, timeout=60)


def box(desktop, what, text, buttons):
    """Waits for the message box with this text and checks its buttons."""
    texts = desktop.wait_for(TITLE, f"{what} box", lambda t: text in t or any(x.startswith(text) for x in t))
    check(all(b in texts for b in buttons), f"the {what} box has the buttons {texts}, expected {buttons}")
    return texts


def folder_dialog(desktop):
    texts = desktop.wait_for(FOLDER_TITLE, "folder dialog", lambda t: True)
    check("Cancel" in texts, f"the folder dialog has no Cancel button: {texts}")
    return texts


def check_installed(game, build_dir):
    """Every file of the package, with the bytes of its source."""
    with open(MANIFEST, encoding="utf-8") as f:
        rows = [line.rstrip("\n").split("\t") for line in f if line.strip() and not line.startswith("#")]
    check(rows, "the manifest lists no file")
    for name, _, source in rows:
        path = os.path.join(game, *name.split("/"))
        check(os.path.isfile(path), f"the installer did not write {name}")
        origin = source.replace("{build}", build_dir) if source.startswith("{build}") else os.path.join(ROOT, source)
        check(os.path.isfile(origin), f"the package's source {source} of {name} is missing")
        with open(path, "rb") as a, open(origin, "rb") as b:
            check(a.read() == b.read(), f"{name} is not the packaged {source}")
    return len(rows)


def main():
    parser = argparse.ArgumentParser()
    for option in ("--setup", "--window-text", "--build-dir", "--work"):
        parser.add_argument(option, required=True)
    parser.add_argument("--wine", default="wine")
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    work = tempfile.mkdtemp(prefix="dialogs-", dir=args.work)
    setup = os.path.join(work, SETUP_NAME)
    shutil.copyfile(args.setup, setup)
    empty = os.path.join(work, "Not A Game")
    game = os.path.join(work, "GTA San Andreas")
    os.makedirs(empty)
    os.makedirs(game)
    with open(os.path.join(game, "gta_sa.exe"), "wb") as f:
        f.write(b"MZ" + bytes(4094))  # not the size of version 1.0 US
    desktop = Desktop(args.wine, work, args.window_text)
    installer = None
    started = time.monotonic()
    step_name = "start the virtual display"

    def step(name):
        nonlocal step_name
        step_name = name
        print(f"...  {name}")

    try:
        desktop.start()
        step("the intro box, OK")
        installer = subprocess.Popen([args.wine, setup], env=desktop.env, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        box(desktop, "intro", INTRO, ["OK", "Cancel"])
        desktop.key("Return")
        step("the folder dialog: a folder without gta_sa.exe")
        folder_dialog(desktop)
        desktop.type(wine_path(empty))
        desktop.key("Return")
        step("the not-found box, Retry")
        box(desktop, "not-found", NOT_FOUND, ["&Retry", "Cancel"])
        desktop.key("Return")
        step("the folder dialog again: the game folder")
        folder_dialog(desktop)
        desktop.type(wine_path(game))
        desktop.key("Return")
        step("the version question, Yes")
        box(desktop, "version", VERSION, ["&Yes", "&No"])
        desktop.key("y")
        step("the success box, OK")
        texts = box(desktop, "success", SUCCESS, ["OK"])
        text = next(t for t in texts if t.startswith(SUCCESS))
        lines = text[len(SUCCESS):].split("\n")
        check(lines[0] == wine_path(game), f"the success box names the folder {lines[0]!r}, not {wine_path(game)!r}")
        check(len(lines) == 4 and lines[1] == "" and lines[2].endswith(LOADER_LINES[0]) and
              lines[3].endswith(LOADER_LINES[1]), f"the success box does not say the loader was installed: {text!r}")
        desktop.key("Return")
        step("the installer's exit and the installed files")
        code = installer.wait(timeout=60)
        check(code == 0, f"the installer exited with {code}")
        count = check_installed(game, args.build_dir)
        check(os.listdir(empty) == [], f"the installer wrote into the folder without the game: {os.listdir(empty)}")
        with open(os.path.join(game, "gta_sa.exe"), "rb") as f:
            check(f.read() == b"MZ" + bytes(4094), "the installer changed gta_sa.exe")
        print(f"ok   interactive install: {count} files, every box as expected ({time.monotonic() - started:.0f} s)")
    except (StepFailed, subprocess.TimeoutExpired, subprocess.CalledProcessError) as e:
        print(f"FAIL {step_name}: {e}")
        print(f"     work folder kept: {work}")
        return 1
    finally:
        if installer and installer.poll() is None:
            installer.kill()
            installer.wait()
        desktop.stop()
    shutil.rmtree(work)
    return 0


if __name__ == "__main__":
    sys.exit(main())
