#!/usr/bin/env python3
"""The shipped files end to end under Wine.

VelmarraSetup.exe (the real package) installs into a fresh game folder whose gta_sa.exe is the host
program laid out like the game (tests/e2e/host.cpp). The ASI loader it installs loads Velmarra.asi
into the host, the plug-in hooks the host's call sites, and the host plays a scripted session. All
checks are made from the files left behind: the host's report, the plug-in's log and its save
archive. A second run of the host reads the archive back. Three more game folders hold a host patched to
the first code value of the game's other accepted build, which is hooked as well, and two hosts the
plug-in must refuse: one whose first code value is another program's, one beside a multiplayer
client (samp.dll).

The host's window has to be in front for the frame pass to go past its background check, so the
host runs on a Wine desktop of its own (no other test's window can come in front of it there) on a
virtual X display (Xvfb) of its own. The Wine prefix is the one every Wine test shares: ./test.sh
boots it before the tests run, and nothing here stops its wineserver, which the tests running beside
this one use as well. The installer runs without a display, as the installer's own tests run it.

The host steps the system clock that the plug-in reads by one frame at a time (tests/e2e/host.cpp),
so the sessions below state the plug-in's timers in frames, and the checks hold however loaded the
machine is.

Usage: e2e_test.py --setup VelmarraSetup.exe --host HOST.exe --samp-host HOST.exe --samp-dll samp.dll
                   --prefix BOOTED-WINE-PREFIX --work DIR [--wine wine]
"""
import argparse
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree

GAME_EXE_SIZE = 14383616
CODE_SIGNATURE_RVA = 0x1000  # 0x401000 in the image at 0x400000
SITES = 37
INIT_LINE = "Velmarra 0.12.5 initialized; persistent identities="
HOOK_OK = "HOOK OK: GTA SA 1.0 US persistent population adapter installed."
UI_HOOK_OK = "UI HOOK OK: phone and street renderer installed."
REFUSED = "HOOK REFUSED: unsupported executable or multiplayer."
GAMEPLAY = "GAMEPLAY active; social/robbery/side events enabled."  # the first frame past every gate
NAME_BIT = 0x001
JUMP_SIGNATURE = 0x16197BE9  # the other accepted build: its code starts with a jump
OTHER_SIGNATURE = 0x83EC8B55  # push ebp; mov ebp, esp; sub esp, ...: another program's first code

# The street peds of the sessions: name, model, ped type, position. The player stands some 250
# units away, so that no stored person is near enough for the natural return to bring one back.
PLAYER = (2240.0, -1670.0, 13.5)
STREET = [
    ("a", 7, 4, (2495.0, -1668.0, 13.5)),
    ("b", 9, 5, (2480.0, -1672.0, 13.5)),
    ("c", 10, 7, (2500.0, -1660.0, 13.5)),
    ("d", 11, 8, (2486.0, -1690.0, 13.5)),
    ("e", 12, 20, (2470.0, -1665.0, 13.5)),
    ("f", 13, 21, (2510.0, -1675.0, 13.5)),
]
A_MOVED = (2497.0, -1666.0, 13.5)
LEARNED = ("a", "b", "c")  # the player learns their names between the two runs
# Peds no person may be made of: a mission ped, a dead one, one the game holds for itself, and one
# that stands in the street only while the game is paused.
NOT_ADOPTED = {14: "mission ped", 15: "dead ped", 16: "reserved ped", 18: "ped seen only while paused"}
MINUTES = 4  # clock minutes that pass while the plug-in runs, in the first run

# One frame of the host moves the game's running time and the system clock on by FRAME_MS. The
# plug-in's timers in frames:
FRAME_MS = 20


def frames_for(ms):
    return -(-ms // FRAME_MS)


POPULATION_STEP = frames_for(250)  # binding the street's peds
AUTOSAVE_WAIT = frames_for(15000)  # from one autosave to the next


class StepFailed(Exception):
    pass


def check(condition, message):
    if not condition:
        raise StepFailed(message)


def wine_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def fmt(position):
    return " ".join(f"{v:g}" for v in position)


# ---- Files ---------------------------------------------------------------------------------------
def read_log(folder):
    """The plug-in's log lines as (tick, text)."""
    path = os.path.join(folder, "Velmarra", "Velmarra.log")
    if not os.path.exists(path):
        return []
    with open(path, "rb") as f:
        text = f.read().decode("utf-8", "replace")
    lines = []
    for line in text.replace("\r\n", "\n").split("\n"):
        if line:
            tick, _, message = line.partition(" ")
            check(tick.isdigit(), f"log line without a tick number: {line!r}")
            lines.append((int(tick), message))
    return lines


def read_report(path):
    check(os.path.exists(path), "the host wrote no report: it did not reach its main function "
                                "(the loader or the plug-in's start-up broke off)")
    with open(path, encoding="utf-8", errors="replace") as f:
        return [line.rstrip("\n") for line in f]


def report_value(report, key):
    for line in report:
        if line.startswith(key + " "):
            return line[len(key) + 1:]
    raise StepFailed(f"the report has no {key!r} line")


class Person:
    FIELDS = ("id", "isFemale", "timesMet", "model", "pedType", "x", "y", "z", "heading", "health", "area",
              "hasPresence", "alive", "disclosures")

    def __init__(self, tokens):
        self.tokens = tokens
        for i, name in enumerate(self.FIELDS):
            setattr(self, name, float(tokens[i]) if name in ("x", "y", "z", "heading", "health") else int(tokens[i]))
        self.familyOrigin = int(tokens[28])
        self.familyRole = int(tokens[29])


def read_archive(path):
    """Persons, the world minutes and the raw lines of a version-11 archive."""
    check(os.path.exists(path), f"{os.path.basename(path)} was not written")
    with open(path, "rb") as f:
        raw = f.read()
    check(b"\r\n" in raw, f"{os.path.basename(path)} is not a text file with CR LF line ends")
    lines = raw.decode("utf-8").split("\r\n")
    check(lines[0] == "VELMARRA 11", f"{os.path.basename(path)}: header {lines[0]!r}")
    count = int(lines[1])
    persons = [Person(line.split(" ")) for line in lines[2:2 + count]]
    for i, p in enumerate(persons):
        check(len(p.tokens) == 41 and p.id == i + 1, f"person line {i + 1} of {os.path.basename(path)} is malformed")
    life = next(line for line in lines if line.startswith("LIFE "))
    return {"persons": persons, "worldMinutes": int(life.split(" ")[1]), "lines": lines}


def learn_names(path, ids):
    """The player learns these persons' names, as greeting them would record it."""
    with open(path, "rb") as f:
        lines = f.read().decode("utf-8").split("\r\n")
    for pid in ids:
        tokens = lines[1 + pid].split(" ")
        tokens[13] = str(int(tokens[13]) | NAME_BIT)
        lines[1 + pid] = " ".join(tokens)
    with open(path, "wb") as f:
        f.write("\r\n".join(lines).encode("utf-8"))


def patch_code_signature(source, target, value):
    """A copy of the host whose first code value (at 0x401000) is `value`."""
    with open(source, "rb") as f:
        data = bytearray(f.read())
    e_lfanew = struct.unpack_from("<I", data, 0x3C)[0]
    sections = struct.unpack_from("<H", data, e_lfanew + 6)[0]
    optional = struct.unpack_from("<H", data, e_lfanew + 20)[0]
    table = e_lfanew + 24 + optional
    for i in range(sections):
        vsize, va, raw_size, raw_ptr = struct.unpack_from("<IIII", data, table + 40 * i + 8)
        if va <= CODE_SIGNATURE_RVA < va + raw_size:
            offset = raw_ptr + CODE_SIGNATURE_RVA - va
            struct.pack_into("<I", data, offset, value)
            with open(target, "wb") as f:
                f.write(data)
            return
    raise StepFailed("the host has no section at 0x401000")


# ---- Sessions --------------------------------------------------------------------------------------
def frames_until(session, command):
    """The frames a session runs before its first line that is `command`."""
    count = 0
    for line in session.splitlines():
        if line == command:
            return count
        if line.startswith("frames "):
            count += int(line.split(" ")[1])
    raise ValueError(f"the session has no {command!r} line")


def street_lines(order, positions=None):
    positions = positions or {}
    for name, model, ped_type, position in sorted(STREET, key=lambda s: order.index(s[0])):
        yield f"ped {name} {model} {ped_type} {fmt(positions.get(name, position))}"


FIRST_SESSION = "\n".join([
    f"player {fmt(PLAYER)}",
    "clock 12 0",
    *street_lines([s[0] for s in STREET]),
    "ped mission 14 7 2492 -1671 13.5 creator=2",
    "ped dead 15 7 2493 -1672 13.5 health=0",
    "ped reserved 16 7 2491 -1673 13.5 reserved=1",
    f"frames {2 * POPULATION_STEP}",  # the first binding, saved at once by the autosave
    *["minute\nframes 10"] * MINUTES,
    "pause on",
    "ped ghost 18 7 2488 -1669 13.5",
    f"frames {2 * POPULATION_STEP}",  # two population steps, were the plug-in not paused
    "free ghost",
    "pause off",
    "frames 10",
    f"move a {fmt(A_MOVED)}",
    f"frames {POPULATION_STEP}",  # captured, but the autosave waits: only the restart hook saves it
    "restart",
    "clear",
    "gametime 0",
    "frames 10",
]) + "\n"

SECOND_SESSION = "\n".join([
    f"player {fmt(PLAYER)}",
    "clock 18 30",
    *street_lines([s[0] for s in reversed(STREET)], {"a": A_MOVED}),  # other pool slots this time
    f"frames {2 * POPULATION_STEP}",
    "restart",
]) + "\n"

SHORT_SESSION = "\n".join([
    f"player {fmt(PLAYER)}",
    *street_lines([s[0] for s in STREET]),
    f"frames {2 * POPULATION_STEP}",
    "restart",
    "clear",  # a new game: its street starts empty
    "frames 5",
]) + "\n"


# The first session's autosave comes at its first frame; the next would come only after the restart.
assert frames_until(FIRST_SESSION, "restart") < AUTOSAVE_WAIT


class Wine:
    DESKTOP = "VelmarraE2E"  # the Wine desktop of the host programs, all named gta_sa.exe

    def __init__(self, wine, prefix):
        self.wine = wine
        self.prefix = prefix
        self.env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        self.env.update(WINEPREFIX=prefix, WINEARCH="win32", WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=;dinput8=n,b")
        self.game_env = None
        self.xvfb = None

    def start(self):
        check(os.path.isfile(os.path.join(self.prefix, "system.reg")),
              f"the Wine prefix {self.prefix} is not booted (./test.sh boots it)")
        xvfb = shutil.which("Xvfb")
        check(xvfb is not None, "Xvfb is missing (tools/install-deps.sh test installs it)")
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen([xvfb, "-displayfd", str(write_end), "-nolisten", "tcp", "-screen", "0",
                                      "800x600x24"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as f:
            display = f.readline().strip()
        check(display.isdigit(), "Xvfb did not start")
        self.game_env = dict(self.env, DISPLAY=":" + display)
        # Every gta_sa.exe of the prefix opens the desktop of its own, a virtual one on that display.
        for key, name, value in [
                ("HKCU\\Software\\Wine\\AppDefaults\\gta_sa.exe\\Explorer", "Desktop", self.DESKTOP),
                ("HKCU\\Software\\Wine\\Explorer\\Desktops", self.DESKTOP, "800x600")]:
            code, output = self.run("reg", "add", key, "/v", name, "/d", value, "/f")
            check(code == 0, f"reg add {key} /v {name} exited with {code}: {output.strip()[-2000:]}")

    def stop(self):
        if self.xvfb:
            self.xvfb.send_signal(signal.SIGTERM)
            self.xvfb.wait(timeout=30)

    def run(self, program, *args, cwd=None, timeout=120, display=False):
        result = subprocess.run([self.wine, program, *args], cwd=cwd, env=self.game_env if display else self.env,
                                timeout=timeout, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        return result.returncode, result.stdout.decode("utf-8", "replace")


class Scenario:
    """One game folder: installed by the real installer with a given gta_sa.exe."""

    def __init__(self, name, work, wine, setup, host):
        self.name = name
        self.wine = wine
        self.setup = setup
        self.host = host
        self.base = tempfile.mkdtemp(prefix=f"{name}-", dir=work)
        self.game = os.path.join(self.base, "GTA San Andreas")
        self.data = os.path.join(self.game, "Velmarra")
        self.runs = 0

    def install(self):
        os.makedirs(self.game)
        shutil.copyfile(self.host, os.path.join(self.game, "gta_sa.exe"))
        check(os.path.getsize(os.path.join(self.game, "gta_sa.exe")) == GAME_EXE_SIZE,
              "the host is not the size of gta_sa.exe 1.0 US")
        code, output = self.wine.run(self.setup, "--silent", wine_path(self.game))
        check(code == 0, f"VelmarraSetup.exe --silent exited with {code}: {output.strip()[-2000:]}")
        for name in ("Velmarra.asi", "dinput8.dll", "Velmarra/languages.tsv", "Velmarra/settings.ini"):
            check(os.path.isfile(os.path.join(self.game, name)), f"the installer did not write {name}")
        check(not os.path.exists(os.path.join(self.data, "velmarra.dat")), "an archive exists before the first run")

    def play(self, session):
        """Runs the host on a session; returns its report and the log lines this run added."""
        self.runs += 1
        session_file = os.path.join(self.base, f"session{self.runs}.txt")
        report_file = os.path.join(self.base, f"report{self.runs}.txt")
        with open(session_file, "w") as f:
            f.write(session)
        logged = len(read_log(self.game))
        code, output = self.wine.run(os.path.join(self.game, "gta_sa.exe"), wine_path(session_file),
                                     wine_path(report_file), cwd=self.game, display=True)
        report = read_report(report_file)
        for line in report:
            check(not line.startswith("error "), f"host: {line}")
            check(not line.startswith("fault "), f"the plug-in called the game wrongly: {line[6:]}")
        check(code == 0, f"the host exited with {code} after {report[-1] if report else 'nothing'!r}: "
                         f"{output.strip()[-2000:]}")
        check(report[-1] == "session complete", f"the host's report ends with {report[-1]!r}")
        log = read_log(self.game)[logged:]
        check_clock(report, log)
        return report, [message for _, message in log]


# ---- Checks ------------------------------------------------------------------------------------------
def check_clock(report, log):
    """The plug-in read the host's stepped clock: its log lines carry the ticks of the frames."""
    imports, start = report_value(report, "clock_imports").split(" ")
    check(imports == "2" and start.startswith("start="), f"clock imports: {imports} {start}")
    start = int(start[len("start="):])
    frames = int(report_value(report, "frames").split(" ")[0])
    end = int(report_value(report, "clock_end"))
    check(end == start + frames * FRAME_MS, f"the clock went from {start} to {end} in {frames} frames")
    late = [f"{tick} {message}" for tick, message in log if tick > end]
    check(not late, f"log lines after the session's last tick {end}: {late}")
    # The first frame past every gate is the session's first frame.
    gameplay = [tick for tick, message in log if message == GAMEPLAY]
    if gameplay:
        check(gameplay[0] == start + FRAME_MS, f"{GAMEPLAY!r} logged at tick {gameplay[0]}, the first frame's "
                                               f"is {start + FRAME_MS}")


def check_frames(report, restarts):
    frames, in_front, _ = report_value(report, "frames").split(" ")
    calls = dict(kv.split("=") for kv in report_value(report, "game_calls").split(" "))
    # Every frame reached the game's own frame and drawing functions, and each restart its function,
    # whether through the plug-in's hooks or not.
    check(calls == {"frame": frames, "drawing": frames, "restart": str(restarts)},
          f"the game's own functions ran {calls} for {frames} frames")
    check(in_front == "in_front=" + frames, f"the game's window was not in front in every frame ({in_front})")


def check_hooked(report, log):
    check(log.count(HOOK_OK) == 1 and log.count(UI_HOOK_OK) == 1, f"hook lines missing from the log: {log}")
    check(REFUSED not in log, "the plug-in refused the host")
    check(log.count(GAMEPLAY) >= 1, "the frame pass never got past its gates")
    check(report_value(report, "redirected") == f"{SITES} of {SITES}",
          f"redirected sites: {report_value(report, 'redirected')}")
    owners = {line.split("owner=")[1] for line in report if line.startswith("site ")}
    check(owners == {"Velmarra.asi"}, f"redirected call sites lead to {owners}")
    patched = int(report_value(report, "patched_bytes"))
    check(0 < patched <= 4 * SITES, f"{patched} bytes of the game's code changed before it ran")
    check(report_value(report, "game") == f"laid out; redirected {SITES}", "the redirections were not kept")
    check(report_value(report, "window") == "front", "the game's window is not in front")
    check(report_value(report, "directinput") == "ok", "DirectInput8Create through the loader failed")


def persons_by_model(persons):
    return {p.model: p for p in persons if p.hasPresence}


def near(a, b):
    return all(abs(x - y) < 0.01 for x, y in zip(a, b))


def first_run(s):
    report, log = s.play(FIRST_SESSION)
    check(INIT_LINE + "0" in log, f"no start-up line for an empty world: {log[:3]}")
    check_hooked(report, log)
    check_frames(report, restarts=1)

    registered = [line for line in log if line.startswith("Registered ")]
    check(registered == [f"Registered {len(STREET)} ambient people; total={len(STREET)}"],
          f"binding: {registered}")
    archive = read_archive(os.path.join(s.data, "velmarra.dat"))
    persons = archive["persons"]
    check(len(persons) == len(STREET), f"{len(persons)} persons stored for {len(STREET)} street peds")
    by_model = persons_by_model(persons)
    for name, model, ped_type, position in STREET:
        p = by_model.get(model)
        check(p is not None, f"ped {name} (model {model}) was not bound to a person")
        expected = A_MOVED if name == "a" else position
        check((p.pedType, p.area, p.alive, p.disclosures) == (ped_type, 0, 1, 0) and near((p.x, p.y, p.z), expected),
              f"person {p.id} of ped {name} (type {ped_type} at {fmt(expected)}): {' '.join(p.tokens[:14])}")
    for model, what in NOT_ADOPTED.items():
        check(model not in by_model, f"a person was made of the {what}")
    check(archive["worldMinutes"] == MINUTES, f"world minutes {archive['worldMinutes']}, expected {MINUTES}")

    # Two saves: the autosave right after the first binding (now the backup), then the restart hook
    # with the ped that moved since and the minutes that passed.
    backup = read_archive(os.path.join(s.data, "velmarra.dat.bak"))
    first = persons_by_model(backup["persons"])
    check(len(backup["persons"]) == len(STREET) and near((first[7].x, first[7].y, first[7].z), STREET[0][3]),
          "the backup does not hold the autosave of the first binding")
    check(backup["worldMinutes"] == 0, "the autosave came after the clock moved")
    check(not os.path.exists(os.path.join(s.data, "velmarra.dat.tmp")), "a temporary archive was left behind")
    return {name: by_model[model].id for name, model, _, _ in STREET}


def second_run(s, ids):
    archive_path = os.path.join(s.data, "velmarra.dat")
    learned = sorted(ids[name] for name in LEARNED)
    learn_names(archive_path, learned)
    with open(archive_path, "rb") as f:
        before = f.read()

    report, log = s.play(SECOND_SESSION)
    check_hooked(report, log)
    check_frames(report, restarts=1)
    init = [line for line in log if line.startswith(INIT_LINE)]
    check(len(init) == 1, f"start-up lines: {init}")
    identities = int(init[0][len(INIT_LINE):])

    reattached = sorted(int(line.split("=")[1]) for line in log if line.startswith("Reattached known contact id="))
    check(reattached == learned, f"reattached {reattached}, expected the known persons {learned}")

    archive = read_archive(archive_path)
    persons = archive["persons"]
    # Start-up gave every known person its family: the relatives follow the stored persons.
    relatives = persons[len(STREET):identities]
    check(all(p.familyOrigin in learned for p in relatives),
          f"persons {len(STREET) + 1}..{identities} are not all relatives of the known persons")
    for pid in learned:
        count = sum(p.familyOrigin == pid for p in relatives)
        check(count in (3, 5), f"person {pid} has {count} relatives")
    unknown = [name for name, _, _, _ in STREET if name not in LEARNED]
    registered = [line for line in log if line.startswith("Registered ")]
    check(registered == [f"Registered {len(unknown)} ambient people; total={identities + len(unknown)}"],
          f"binding: {registered}")
    check(len(persons) == identities + len(unknown), f"{len(persons)} persons stored")

    for name, model, ped_type, position in STREET:
        expected = A_MOVED if name == "a" else position
        if name in LEARNED:
            p = persons[ids[name] - 1]
            check(p.model == model and p.disclosures & NAME_BIT, f"known person {p.id} changed: {p.tokens[:14]}")
        else:  # a stranger again: a new person, the old record stays as it was
            news = [p for p in persons[identities:] if p.model == model]
            check(len(news) == 1, f"ped {name} did not become one new person")
            p = news[0]
            check(persons[ids[name] - 1].model == model, f"the first person of ped {name} was overwritten")
        check(p.pedType == ped_type and near((p.x, p.y, p.z), expected),
              f"person {p.id} of ped {name} (type {ped_type} at {fmt(expected)}): {' '.join(p.tokens[:14])}")

    with open(os.path.join(s.data, "velmarra.pre-0.12.dat"), "rb") as f:
        check(f.read() == before, "velmarra.pre-0.12.dat is not the archive this run started from")


def accepted_run(s):
    report, log = s.play(SHORT_SESSION)
    check(INIT_LINE + "0" in log, f"no start-up line: {log[:3]}")
    check(report_value(report, "code_signature") == f"0x{JUMP_SIGNATURE:08X}", "the host's code value was not patched")
    check_hooked(report, log)
    check_frames(report, restarts=1)
    registered = [line for line in log if line.startswith("Registered ")]
    check(registered == [f"Registered {len(STREET)} ambient people; total={len(STREET)}"], f"binding: {registered}")
    check(len(read_archive(os.path.join(s.data, "velmarra.dat"))["persons"]) == len(STREET), "archive")


def refused_run(s, signature=None):
    report, log = s.play(SHORT_SESSION)
    check(INIT_LINE + "0" in log, f"no start-up line: {log[:3]}")
    check(REFUSED in log, f"no refusal in the log: {log}")
    for line in (HOOK_OK, UI_HOOK_OK, GAMEPLAY):
        check(line not in log, f"{line!r} logged although refused")
    if signature is not None:
        check(report_value(report, "code_signature") == f"0x{signature:08X}", "the host's code value was not patched")
    check(report_value(report, "redirected") == f"0 of {SITES}", f"redirected: {report_value(report, 'redirected')}")
    check(report_value(report, "patched_bytes") == "0", "the plug-in wrote into the game's code")
    # The game ran on unchanged: its own functions every frame, none of the others ever called.
    check_frames(report, restarts=1)
    called = [line for line in report if line.startswith("called ")]
    check(not called, f"the refused plug-in called the game: {called}")
    check(not os.path.exists(os.path.join(s.data, "velmarra.dat")), "the refused plug-in saved an archive")


# ---- Main ----------------------------------------------------------------------------------------------
def main():
    parser = argparse.ArgumentParser()
    for option in ("--setup", "--host", "--samp-host", "--samp-dll", "--prefix", "--work"):
        parser.add_argument(option, required=True)
    parser.add_argument("--wine", default="wine")
    parser.add_argument("--keep", action="store_true", help="keep the game folders of passed scenarios too")
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    wine = Wine(args.wine, args.prefix)
    failures = []
    started = time.monotonic()

    def step(scenario, name, action, *extra):
        t = time.monotonic()
        try:
            result = action(*extra)
        except (StepFailed, subprocess.TimeoutExpired) as e:
            print(f"FAIL {scenario.name}: {name}: {e}")
            print(f"     game folder kept: {scenario.game}")
            failures.append(f"{scenario.name}: {name}")
            raise
        print(f"ok   {scenario.name}: {name} ({time.monotonic() - t:.1f} s)")
        return result

    try:
        wine.start()
        s = Scenario("session", args.work, wine, args.setup, args.host)
        try:
            step(s, "install into a fresh game folder", s.install)
            ids = step(s, "first run: hooks, binding, autosave and restart hook", first_run, s)
            step(s, "second run: archive read back, known persons reattached", second_run, s, ids)
            if not args.keep:
                shutil.rmtree(s.base)
        except (StepFailed, subprocess.TimeoutExpired):
            pass

        # The other build of the game that the plug-in accepts starts with a jump; another program
        # does not, and neither does the game beside a multiplayer client.
        jump = os.path.join(args.work, "gta_sa_jump.exe")
        patch_code_signature(args.host, jump, JUMP_SIGNATURE)
        other = os.path.join(args.work, "gta_sa_other_code.exe")
        patch_code_signature(args.host, other, OTHER_SIGNATURE)
        for name, host, extra, title, check_run in [
                ("jump-build", jump, None, "accepted: first code value of the other build", accepted_run),
                ("other-executable", other, None, "refused: first code value of another program",
                 lambda s: refused_run(s, OTHER_SIGNATURE)),
                ("multiplayer", args.samp_host, args.samp_dll, "refused: samp.dll loaded", refused_run)]:
            s = Scenario(name, args.work, wine, args.setup, host)
            try:
                step(s, "install", s.install)
                if extra:
                    shutil.copyfile(extra, os.path.join(s.game, os.path.basename(extra)))
                step(s, title, check_run, s)
                if not args.keep:
                    shutil.rmtree(s.base)
            except (StepFailed, subprocess.TimeoutExpired):
                pass
        os.remove(jump)
        os.remove(other)
    except StepFailed as e:
        print(f"FAIL {e}")
        failures.append(str(e))
    finally:
        wine.stop()
    print(f"{'FAILED: ' + ', '.join(failures) if failures else 'passed'} in {time.monotonic() - started:.0f} s")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
