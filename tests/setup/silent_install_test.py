#!/usr/bin/env python3
"""VelmarraSetup.exe under Wine in silent mode.

The installer under test is the built program with a package appended by the package builder, from
stand-in payloads at the sources of the committed manifest (the real data files are not needed).
Each case lays out a game folder in a temporary directory, runs "VelmarraSetup.exe --silent <folder>"
and checks the exit code and every file of the folder afterwards.

Usage: silent_install_test.py --setup VelmarraSetup.exe --hold setup_hold_file.exe [--wine wine]
       [unittest arguments]
"""
import argparse
import hashlib
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools"))
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import build_package as bp  # noqa: E402

MANIFEST = os.path.join(ROOT, "setup", "package-manifest.tsv")
GAME_EXE_SIZE = 14383616
BACKUP_NAME = re.compile(r"^backup-\d{8}-\d{6}-\d+$")

SETUP = None
HOLD = None  # helper that keeps a file open without sharing
WINE = "wine"


def stand_in(index, name):
    """A payload of its own for every record, of varied length; one of them empty."""
    if name == "Velmarra/audio/README.txt":
        return b""
    line = f"stand-in {index} for {name}\n".encode("utf-8")
    return line * (1 + index * 37 % 200) + bytes(range(256)) * (index % 3)


def wine_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def snapshot(folder):
    """Every folder and file below `folder`, with a digest of each file's bytes."""
    seen = {}
    for base, dirs, files in os.walk(folder):
        for d in dirs:
            seen[os.path.relpath(os.path.join(base, d), folder) + "/"] = None
        for f in files:
            path = os.path.join(base, f)
            with open(path, "rb") as fh:
                seen[os.path.relpath(path, folder)] = hashlib.sha256(fh.read()).hexdigest()
    return seen


def digest(data):
    return hashlib.sha256(data).hexdigest()


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


class Installer:
    """The installer under test with the stand-in package, built once for every case."""
    work = None
    exe = None
    payloads = {}  # package name -> bytes
    flags = {}

    @classmethod
    def build(cls):
        cls.work = tempfile.mkdtemp(prefix="velmarra-setup-test-")
        sources = os.path.join(cls.work, "sources")
        build_dir = os.path.join(sources, "build")
        for index, (name, flag, source) in enumerate(bp.read_manifest(MANIFEST)):
            data = stand_in(index, name)
            cls.payloads[name] = data
            cls.flags[name] = flag
            write(bp.resolve_source(source, sources, build_dir), data)
        cls.exe = os.path.join(cls.work, "VelmarraSetup.exe")
        # The builder's own command line, as ./build.sh runs it.
        subprocess.run([sys.executable, os.path.join(ROOT, "tools", "build_package.py"), "--program", SETUP,
                        "--manifest", MANIFEST, "--root", sources, "--build-dir", build_dir, "--output", cls.exe],
                       check=True, stdout=subprocess.DEVNULL)

    @classmethod
    def variant(cls, file_name, records, **kw):
        """Another installer: the same program with a package of these records."""
        with open(SETUP, "rb") as f:
            program = f.read()
        path = os.path.join(cls.work, file_name)
        with open(path, "wb") as out:
            bp.write_package(out, program, records, **kw)
        return path


def run(installer, folder_argument, cwd=None):
    result = subprocess.run([WINE, installer, "--silent", folder_argument], cwd=cwd, timeout=240,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    return result.returncode


class GameFolderCase(unittest.TestCase):
    def setUp(self):
        self.parent = tempfile.mkdtemp(prefix="velmarra-game-", dir=Installer.work)
        self.game = os.path.join(self.parent, "GTA San Andreas")
        os.makedirs(self.game)

    def tearDown(self):
        for base, dirs, files in os.walk(self.parent):
            for f in files:
                os.chmod(os.path.join(base, f), stat.S_IRUSR | stat.S_IWUSR)
        shutil.rmtree(self.parent)

    def game_exe(self, size=GAME_EXE_SIZE):
        with open(os.path.join(self.game, "gta_sa.exe"), "wb") as f:
            f.truncate(size)  # sparse: only the size is checked

    def path(self, name):
        return os.path.join(self.game, *name.split("/"))

    def install(self, installer=None, argument=None):
        return run(installer or Installer.exe, argument if argument is not None else wine_path(self.game))

    def expected_after_fresh_install(self, loader=True):
        files = {"gta_sa.exe": snapshot(self.game)["gta_sa.exe"]}
        for name, data in Installer.payloads.items():
            if name == "dinput8.dll" and not loader:
                continue
            files[name.replace("/", os.sep)] = digest(data)
        return files

    def assert_files(self, expected):
        """Exactly these files (dirs aside): nothing missing, nothing left over, every byte equal."""
        got = {k: v for k, v in snapshot(self.game).items() if not k.endswith("/")}
        self.assertEqual(sorted(got), sorted(expected))
        for name in expected:
            self.assertEqual(got[name], expected[name], name)

    def backups(self):
        data = self.path("Velmarra")
        return sorted(d for d in os.listdir(data) if d.startswith("backup-")) if os.path.isdir(data) else []


class FreshInstall(GameFolderCase):
    def test_every_file_written_byte_equal_with_the_loader(self):
        self.game_exe()
        self.assertEqual(self.install(), 0)
        self.assert_files(self.expected_after_fresh_install(loader=True))
        self.assertEqual(self.backups(), [])

    def test_folder_with_trailing_separator(self):
        self.game_exe()
        self.assertEqual(self.install(argument=wine_path(self.game) + "\\"), 0)
        self.assert_files(self.expected_after_fresh_install())

    def test_leftover_temporary_file_of_an_interrupted_run(self):
        self.game_exe()
        write(self.path("Velmarra.asi.setup-tmp"), b"cut off")
        self.assertEqual(self.install(), 0)
        self.assert_files(self.expected_after_fresh_install())

    def test_existing_settings_are_kept_without_an_earlier_plugin(self):
        self.game_exe()
        write(self.path("Velmarra/settings.ini"), b"[Interface]\r\nLanguage=ru\r\n")
        self.assertEqual(self.install(), 0)
        expected = self.expected_after_fresh_install()
        expected[os.path.join("Velmarra", "settings.ini")] = digest(b"[Interface]\r\nLanguage=ru\r\n")
        self.assert_files(expected)
        self.assertEqual(self.backups(), [])


class GameChecks(GameFolderCase):
    def test_no_game_exe(self):
        write(self.path("readme.txt"), b"not a game")
        before = snapshot(self.game)
        self.assertEqual(self.install(), 3)
        self.assertEqual(snapshot(self.game), before)

    def test_empty_folder_argument_is_not_the_current_folder(self):
        self.game_exe()
        before = snapshot(self.game)
        self.assertEqual(run(Installer.exe, "", cwd=self.game), 3)
        self.assertEqual(snapshot(self.game), before)

    def test_other_sizes(self):
        for size in (GAME_EXE_SIZE - 1, GAME_EXE_SIZE + 1, 0):
            with self.subTest(size=size):
                self.game_exe(size)
                before = snapshot(self.game)
                self.assertEqual(self.install(), 4)
                self.assertEqual(snapshot(self.game), before)


class CommandLine(GameFolderCase):
    """Only "--silent" as the whole second argument with a folder after it makes a silent run.

    The game folder has no gta_sa.exe, so a silent run ends with 3. Without a display Wine's message
    box returns at once without an OK, so an interactive run ends at the intro box with 0."""

    def test_which_runs_are_silent(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        folder = wine_path(self.game)
        cases = [  # (arguments, exit code)
            (["--silent", folder], 3),
            (["--silent", folder, "further", "arguments"], 3),
            (["--silent"], 0),
            (["--SILENT", folder], 0),
            (["--Silent", folder], 0),
            (["-silent", folder], 0),
            (["--silent=" + folder], 0),
            ([folder, "--silent", folder], 0),
        ]
        for arguments, code in cases:
            with self.subTest(arguments=arguments):
                result = subprocess.run([WINE, Installer.exe] + arguments, env=env, timeout=240,
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
                self.assertEqual(result.returncode, code)
                self.assertEqual(snapshot(self.game), {})


class Update(GameFolderCase):
    OLD = {"Velmarra.asi": b"old plug-in", "Velmarra/languages.tsv": b"old\ttable\n",
           "Velmarra/settings.ini": b"[World]\r\nAutoRestore=0\r\n", "Velmarra/velmarra.dat": b"archive",
           "Velmarra/velmarra.dat.bak": b"archive backup"}

    def lay_out(self, old):
        self.game_exe()
        for name, data in old.items():
            write(self.path(name), data)

    def test_keeps_settings_replaces_plugin_and_table_and_backs_up(self):
        for missing in ([], ["Velmarra/velmarra.dat.bak", "Velmarra/velmarra.dat"]):
            with self.subTest(missing=missing):
                self.tearDown()
                self.setUp()
                old = {k: v for k, v in self.OLD.items() if k not in missing}
                self.lay_out(old)
                self.assertEqual(self.install(), 0)

                expected = self.expected_after_fresh_install()
                for name in ("Velmarra/settings.ini", "Velmarra/velmarra.dat", "Velmarra/velmarra.dat.bak"):
                    if name in old:
                        expected[name.replace("/", os.sep)] = digest(old[name])
                backups = self.backups()
                self.assertEqual(len(backups), 1)
                self.assertRegex(backups[0], BACKUP_NAME)
                for name, data in old.items():
                    expected[os.path.join("Velmarra", backups[0], os.path.basename(name))] = digest(data)
                self.assert_files(expected)

    def test_a_second_update_adds_a_backup_folder(self):
        self.lay_out(self.OLD)
        self.assertEqual(self.install(), 0)
        first = self.backups()
        self.assertEqual(self.install(), 0)
        backups = self.backups()
        self.assertEqual(len(backups), 2)
        self.assertTrue(set(first) < set(backups))
        newest = next(b for b in backups if b not in first)
        with open(self.path(f"Velmarra/{newest}/Velmarra.asi"), "rb") as f:
            self.assertEqual(f.read(), Installer.payloads["Velmarra.asi"])

    def test_read_only_settings_do_not_block_the_update(self):
        # The kept settings file is never written, so its read-only flag is no obstacle.
        self.lay_out(self.OLD)
        os.chmod(self.path("Velmarra/settings.ini"), stat.S_IRUSR | stat.S_IRGRP | stat.S_IROTH)
        self.assertEqual(self.install(), 0)
        expected = self.expected_after_fresh_install()
        expected[os.path.join("Velmarra", "settings.ini")] = digest(self.OLD["Velmarra/settings.ini"])
        for name in ("Velmarra/velmarra.dat", "Velmarra/velmarra.dat.bak"):
            expected[name.replace("/", os.sep)] = digest(self.OLD[name])
        backups = self.backups()
        self.assertEqual(len(backups), 1)
        for name, data in self.OLD.items():
            expected[os.path.join("Velmarra", backups[0], os.path.basename(name))] = digest(data)
        self.assert_files(expected)

    def test_read_only_table_fails_before_anything_is_written(self):
        self.lay_out(self.OLD)
        os.chmod(self.path("Velmarra/languages.tsv"), stat.S_IRUSR | stat.S_IRGRP | stat.S_IROTH)
        before = snapshot(self.game)
        self.assertEqual(self.install(), 2)
        self.assertEqual(snapshot(self.game), before)
        self.assertEqual(self.backups(), [])


class WriteFailure(Update):
    """A destination that the game holds open: the write-failure exit, and the file stays whole."""

    def install_while_held(self, name):
        holder = subprocess.Popen([WINE, HOLD, wine_path(self.path(name))], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        try:
            self.assertEqual(holder.stdout.readline().strip(), b"held")
            return self.install()
        finally:
            holder.stdin.close()
            holder.wait(timeout=60)
            holder.stdout.close()

    def test_held_table(self):
        self.lay_out(self.OLD)
        self.assertEqual(self.install_while_held("Velmarra/languages.tsv"), 2)
        files = {k: v for k, v in snapshot(self.game).items() if not k.endswith("/")}
        # The plug-in before it in the package is written; the table is the old one, complete;
        # nothing after it is written and no temporary file is left.
        self.assertEqual(files["Velmarra.asi"], digest(Installer.payloads["Velmarra.asi"]))
        self.assertEqual(files[os.path.join("Velmarra", "languages.tsv")], digest(self.OLD["Velmarra/languages.tsv"]))
        self.assertNotIn(os.path.join("Velmarra", "assets", "heart.png"), files)
        self.assertFalse([k for k in files if k.endswith(".setup-tmp")])
        self.assert_backed_up()

    def test_held_plugin(self):
        self.lay_out(self.OLD)
        self.assertEqual(self.install_while_held("Velmarra.asi"), 2)
        files = {k: v for k, v in snapshot(self.game).items() if not k.endswith("/")}
        self.assertEqual(files["Velmarra.asi"], digest(self.OLD["Velmarra.asi"]))
        self.assertEqual(files[os.path.join("Velmarra", "languages.tsv")], digest(self.OLD["Velmarra/languages.tsv"]))
        self.assertFalse([k for k in files if k.endswith(".setup-tmp")])
        self.assert_backed_up()

    def assert_backed_up(self):
        """The backup was made before the copy began, so the failure is the copy's own."""
        backups = self.backups()
        self.assertEqual(len(backups), 1)
        self.assertEqual(sorted(os.listdir(self.path("Velmarra/" + backups[0]))),
                         sorted(os.path.basename(n) for n in self.OLD))

    # The inherited update cases run in their own group.
    test_keeps_settings_replaces_plugin_and_table_and_backs_up = None
    test_a_second_update_adds_a_backup_folder = None
    test_read_only_table_fails_before_anything_is_written = None
    test_read_only_settings_do_not_block_the_update = None


class BlockedDestinations(GameFolderCase):
    def test_nothing_written(self):
        layouts = {"file where the audio folder goes": lambda: write(self.path("Velmarra/audio"), b"x"),
                   "file where the data folder goes": lambda: write(self.path("Velmarra"), b"x"),
                   "folder where the plug-in goes": lambda: os.makedirs(self.path("Velmarra.asi/inner"))}
        for what, lay_out in layouts.items():
            with self.subTest(what):
                self.tearDown()
                self.setUp()
                self.game_exe()
                lay_out()
                before = snapshot(self.game)
                self.assertEqual(self.install(), 2)
                self.assertEqual(snapshot(self.game), before)


class Loader(GameFolderCase):
    def test_detection(self):
        cases = [  # (files laid out, loader written)
            ({"dinput8.dll": b"another loader"}, False),
            ({"vorbisFile.dll": b"v" * 100001}, False),
            ({"vorbisFile.dll": b"v" * 100000}, True),
            ({"vorbisFile.dll": b"v" * 100001, "dinput8.dll": b"another loader"}, False),
        ]
        for files, written in cases:
            with self.subTest(files=sorted(files), written=written):
                self.tearDown()
                self.setUp()
                self.game_exe()
                for name, data in files.items():
                    write(self.path(name), data)
                self.assertEqual(self.install(), 0)
                expected = self.expected_after_fresh_install(loader=written)
                for name, data in files.items():
                    expected[name] = digest(data)
                self.assert_files(expected)


class DamagedPackage(GameFolderCase):
    def test_exit_1_and_nothing_written(self):
        good = bp.Record(b"Velmarra.asi", 0, b"plug-in")
        installers = {
            "no package": SETUP,
            "wrong magic": Installer.variant("magic.exe", [good], magic=b"VLMPKG00"),
            "empty index": Installer.variant("empty.exe", []),
            "count above the limit": Installer.variant("count.exe", [good], count=10001),
            "name leaving the folder": Installer.variant("dotdot.exe", [good, bp.Record(b"../escape.txt", 0, b"x")]),
            "backslash name": Installer.variant("backslash.exe", [good, bp.Record(b"Velmarra\\..\\..\\x.txt", 0, b"x")]),
            "drive letter": Installer.variant("drive.exe", [good, bp.Record(b"C:/x.txt", 0, b"x")]),
            "device name": Installer.variant("device.exe", [good, bp.Record(b"Velmarra/NUL.txt", 0, b"x")]),
            "payload beyond the index": Installer.variant("size.exe", [bp.Record(b"Velmarra.asi", 0, b"x", size=2)]),
        }
        for what, installer in installers.items():
            with self.subTest(what):
                self.game_exe()
                before, around = snapshot(self.game), snapshot(self.parent)
                self.assertEqual(self.install(installer), 1)
                self.assertEqual(snapshot(self.game), before)
                self.assertEqual(snapshot(self.parent), around)

    def test_invalid_utf8_name_is_a_general_failure(self):
        installer = Installer.variant("utf8.exe", [bp.Record(b"Velmarra.asi", 0, b"x"),
                                                   bp.Record(b"Velmarra/\xff.wav", 0, b"y")])
        self.game_exe()
        before = snapshot(self.game)
        self.assertEqual(self.install(installer), 2)
        self.assertEqual(snapshot(self.game), before)


def main():
    global SETUP, HOLD, WINE
    parser = argparse.ArgumentParser()
    parser.add_argument("--setup", required=True, help="VelmarraSetup.exe as built, without a package")
    parser.add_argument("--hold", required=True, help="the test helper that holds a file open")
    parser.add_argument("--wine", default="wine")
    args, rest = parser.parse_known_args()
    SETUP, HOLD, WINE = os.path.abspath(args.setup), os.path.abspath(args.hold), args.wine
    Installer.build()
    try:
        program = unittest.main(argv=[sys.argv[0]] + rest, verbosity=2, exit=False)
    finally:
        shutil.rmtree(Installer.work, ignore_errors=True)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
