#!/usr/bin/env python3
"""Rendered sessions of the shipped files under Wine, played as a player meets them.

The real installer installs into a fresh game folder whose gta_sa.exe is the host laid out like the
game (tests/e2e/host.cpp). The host opens a real Direct3D 9 device on its window (Mesa on the virtual
display) where the game keeps its device, so the plug-in's UI pass draws for real, and the fake
game's rectangle function draws on the same device. The host runs with ALSA's null device as the
default device (an .asoundrc under a HOME of its own), so the voice clips go through the plug-in's
real DirectShow player. Keys are pressed and released frame by frame through the host's keyboard.

Each scenario plays its session through the game's call sites and then checks, step by step, the
log, the archive and pixel facts of the pictures that the host read back at chosen frames; a
failing step is named, its game folder is kept, and the other scenarios still run.

  street:   a street person focused and greeted until its name is learned (the card, the head
            marker and the subtitle on screen), the phone opened on Contacts showing the person,
            a text sent and the reply delivered, the phone's Settings page; then a restart of the
            game reads the archive back: the person, its disclosures and the messages.
  meeting:  a contact invited to a meal through the phone, the meeting at the Pizza Stack's sidewalk
            once it is due, the contact walking there, the outing started, and the meal scene that
            ends it well; the phone's meetings page with the meeting icon.
  side:     a side event offered in free play (a person asking the way) and accepted by greeting
            the person twice: the request, the question, the thanks with the name, the reward.
  panels:   the status panel while the Vitals key is held, nothing drawn while the game is paused,
            the pause menu with its themed background and the plug-in's language row, cycled.

With --pictures DIR the pictures of the card, the phone (Contacts, a conversation, Settings, the
meetings), the status panel and the pause menu are copied there (tools/make_pictures.py uses this for the README).

Usage: rendered_test.py --setup VelmarraSetup.exe --host HOST.exe --prefix BOOTED-WINE-PREFIX --work DIR
                        [--wine wine] [--pictures DIR] [--keep]
"""
import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import e2e_test as e2e  # noqa: E402  (the Wine set-up, the game folders, the log and archive readers)
from e2e_test import StepFailed, check  # noqa: E402

W, H = 1280, 720  # the host's screen
WORLD = (64, 96, 112)  # the colour the host's world leaves on the screen
NAME_BIT, JOB_BIT = 0x001, 0x002
FRAME_MS = e2e.FRAME_MS
COOLDOWN = e2e.frames_for(2800)  # between two answers of a person

# The street: the player faces +y with the camera behind; only "e" stands within 8 m of the
# player, so the focus takes it. Peds are bound in pool order, so "e" becomes person 5, whose first
# greeting is accepted and who talks for four turns: turn two tells the name, turn three the job,
# which makes the person a contact.
PLAYER = (2240.0, -1670.0, 13.5)
CAMERA = (2240.0, -1676.0, 14.5)
STREET = [("a", 7, 4, (2250, -1650, 13.5)), ("b", 9, 5, (2230, -1650, 13.5)), ("c", 10, 7, (2260, -1660, 13.5)),
          ("d", 11, 8, (2220, -1660, 13.5)), ("e", 12, 4, (2241, -1666, 13.5)), ("f", 13, 21, (2255, -1640, 13.5))]
GREETED = 5
GREETED_MODEL = 12
REPLY_WAIT = e2e.frames_for(6000)  # a text's reply arrives 2.5 to 6 s after it was sent

# The phone at this screen: its frame's origin and the places of this test's pixel facts, in
# screen pixels (the phone's own units plus the origin, at scale 1).
PHONE = (915, 35)
PHONE_SCREEN = (174, 190, 139)
PHONE_INK = (30, 45, 29)
PHONE_BODY = (40, 43, 46)
PHONE_HIGHLIGHT = (58, 78, 44)
PHONE_BUBBLE = (150, 166, 118)


def phone_box(left, top, width, height):
    return (PHONE[0] + left, PHONE[1] + top, PHONE[0] + left + width, PHONE[1] + top + height)


def over_world(colour, alpha):
    """A colour blended at `alpha` over the world's colour, as the device blends it."""
    return tuple(round((c * alpha + w * (255 - alpha)) / 255) for c, w in zip(colour, WORLD))


# ---- Pictures ------------------------------------------------------------------------------------
class Picture:
    """An 8-bit RGB or RGBA PNG file, non-interlaced, as the host writes it."""

    def __init__(self, path):
        check(os.path.exists(path), f"the host wrote no picture {os.path.basename(path)}")
        with open(path, "rb") as f:
            data = f.read()
        check(data[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is not a PNG file")
        at, idat = 8, b""
        while at < len(data):
            length, kind = struct.unpack(">I4s", data[at:at + 8])
            body = data[at + 8:at + 8 + length]
            if kind == b"IHDR":
                self.width, self.height, depth, colour_type, _, _, interlace = struct.unpack(">IIBBBBB", body)
                check(depth == 8 and colour_type in (2, 6) and interlace == 0, f"{path}: unexpected PNG form")
                self.channels = 3 if colour_type == 2 else 4
            elif kind == b"IDAT":
                idat += body
            at += 12 + length
        raw = zlib.decompress(idat)
        stride = self.width * self.channels
        rows, previous = [], bytearray(stride)
        for y in range(self.height):
            kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
            for i in range(stride):
                a = line[i - self.channels] if i >= self.channels else 0
                b, c = previous[i], previous[i - self.channels] if i >= self.channels else 0
                if kind == 1:
                    line[i] = (line[i] + a) & 0xFF
                elif kind == 2:
                    line[i] = (line[i] + b) & 0xFF
                elif kind == 3:
                    line[i] = (line[i] + (a + b) // 2) & 0xFF
                elif kind == 4:
                    p = a + b - c
                    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                    line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
            rows.append(line)
            previous = line
        self.rows = rows
        self.name = os.path.basename(path)

    def at(self, x, y):
        row = self.rows[y]
        return tuple(row[x * self.channels:x * self.channels + 3])

    def pixels(self, box):
        x0, y0, x1, y1 = (int(v) for v in box)
        for y in range(y0, y1):
            for x in range(x0, x1):
                yield self.at(x, y)

    def expect(self, x, y, colour, what, tolerance=3):
        got = self.at(x, y)
        check(all(abs(g - c) <= tolerance for g, c in zip(got, colour)),
              f"{self.name}: {what} at ({x}, {y}) is {got}, expected {colour}")

    def count(self, box, test):
        return sum(1 for p in self.pixels(box) if test(p))

    def expect_text(self, box, ink, what, least=20, tolerance=60):
        """Text pixels of about the ink's colour inside the box: at least `least` of them."""
        n = self.count(box, lambda p: all(abs(a - b) <= tolerance for a, b in zip(p, ink)))
        check(n >= least, f"{self.name}: {what}: {n} pixels of the text's colour {ink} in {box}, "
                          f"expected at least {least}")
        return n

    def expect_plain(self, box, colour, what):
        wrong = self.count(box, lambda p: p != colour)
        check(wrong == 0, f"{self.name}: {what}: {wrong} pixels in {box} are not {colour}")


# ---- Game folders ------------------------------------------------------------------------------------
# The rendered sessions run the host under a name of their own beside the game's gta_sa.exe (the
# same file, which the installer checks): Wine gives every program name one desktop, so each
# scenario gets a desktop of the device's size on a virtual display of its own, which neither the
# other end-to-end test's gta_sa.exe nor the other scenarios share, and they all run side by side.
# Nothing of the plug-in or its loader looks at the program's name.
def give_desktop(wine, host_name, desktop):
    for key, name, value in [(f"HKCU\\Software\\Wine\\AppDefaults\\{host_name}\\Explorer", "Desktop", desktop),
                             ("HKCU\\Software\\Wine\\Explorer\\Desktops", desktop, f"{W}x{H}")]:
        code, output = wine.run("reg", "add", key, "/v", name, "/d", value, "/f")
        check(code == 0, f"reg add {key} /v {name} exited with {code}: {output.strip()[-2000:]}")


class RenderedScenario(e2e.Scenario):
    def __init__(self, name, work, wine, setup, host, home):
        super().__init__(name, work, wine, setup, host)
        self.home = home
        self.pictures = os.path.join(self.base, "pictures")
        self.host_name = f"gta_sa_{name}.exe"
        os.makedirs(self.pictures)

    def install(self):
        super().install()
        shutil.copyfile(os.path.join(self.game, "gta_sa.exe"), os.path.join(self.game, self.host_name))

    def set_setting(self, section, key, value):
        """Sets a value in the installed settings.ini, adding it to its section when missing."""
        path = os.path.join(self.data, "settings.ini")
        with open(path, "rb") as f:
            lines = f.read().decode("utf-8").replace("\r\n", "\n").split("\n")
        start = lines.index(f"[{section}]")
        end = next((i for i in range(start + 1, len(lines)) if lines[i].startswith("[")), len(lines))
        for i in range(start + 1, end):
            if lines[i].split("=")[0] == key:
                lines[i] = f"{key}={value}"
                break
        else:
            lines.insert(start + 1, f"{key}={value}")
        with open(path, "wb") as f:
            f.write("\r\n".join(lines).encode("utf-8"))

    def setting(self, section, key):
        with open(os.path.join(self.data, "settings.ini"), "rb") as f:
            lines = f.read().decode("utf-8").replace("\r\n", "\n").split("\n")
        inside = False
        for line in lines:
            if line.startswith("["):
                inside = line == f"[{section}]"
            elif inside and line.split("=")[0] == key:
                return line.split("=", 1)[1]
        return None

    def play_rendered(self, session):
        """Runs the host on a session with a picture folder; returns its report and the new log lines."""
        self.runs += 1
        session_file = os.path.join(self.base, f"session{self.runs}.txt")
        report_file = os.path.join(self.base, f"report{self.runs}.txt")
        with open(session_file, "w") as f:
            f.write(session)
        logged = len(e2e.read_log(self.game))
        env = dict(self.wine.game_env, HOME=self.home)
        result = subprocess.run([self.wine.wine, os.path.join(self.game, self.host_name), e2e.wine_path(session_file),
                                 e2e.wine_path(report_file), e2e.wine_path(self.pictures)],
                                cwd=self.game, env=env, timeout=240, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        output = result.stdout.decode("utf-8", "replace")
        report = e2e.read_report(report_file)
        for line in report:
            check(not line.startswith("error "), f"host: {line}")
            check(not line.startswith("fault "), f"the plug-in called the game wrongly: {line[6:]}")
        check(result.returncode == 0, f"the host exited with {result.returncode} after "
                                      f"{report[-1] if report else 'nothing'!r}: {output.strip()[-2000:]}")
        check(report[-1] == "session complete", f"the host's report ends with {report[-1]!r}")
        check(e2e.report_value(report, "device") == f"{W}x{H}", "the host has no Direct3D 9 device")
        check(e2e.report_value(report, "key_imports") == "1", "the plug-in's GetAsyncKeyState import was not redirected")
        log = e2e.read_log(self.game)[logged:]
        e2e.check_clock(report, log)
        return report, [message for _, message in log]

    def picture(self, name):
        return Picture(os.path.join(self.pictures, name + ".png"))


def street_session(extra=()):
    lines = [f"player {e2e.fmt(PLAYER)}", f"camera {e2e.fmt(CAMERA)}", "clock 12 0"]
    lines += [f"ped {name} {model} {ped_type} {e2e.fmt(position)}" for name, model, ped_type, position in STREET]
    lines += ["frames 30", *extra]
    return "\n".join(lines) + "\n"


# ---- street: greeting, card, phone, text and reply, restart ---------------------------------------------
STREET_PLAY = street_session([
    "key LALT down",  # Focus held
    "frames 10",
    "snap focused",
    "tap G",  # turn 1: the person answers
    f"frames {COOLDOWN}",
    "tap G",  # turn 2: the name
    f"frames {COOLDOWN}",
    "tap G",  # turn 3: the job, and the person becomes a contact
    "frames 20",
    "snap card",
    "key LALT up",
    f"frames {COOLDOWN}",
    "tap F6",  # the phone opens on Contacts
    "frames 3",
    "snap phone-contacts",
    "tap ENTER",  # the contact
    "tap ENTER",  # its actions
    "tap ENTER",  # Message: the texts
    "tap ENTER",  # the first text is sent; the conversation shows the contact typing
    f"frames {e2e.frames_for(300)}",  # from the next rebuild of the phone's screen on, at most 250 ms later
    "snap phone-typing",
    f"frames {REPLY_WAIT - e2e.frames_for(300)}",
    "snap phone-conversation",
    "tap F7",  # back to Contacts
    "tap LEFT",  # along the ring backwards: Settings
    "frames 3",
    "snap phone-settings",
    "tap F6",  # the phone closes
    "frames 5",
])

STREET_AGAIN = street_session([
    f"frames {2 * e2e.POPULATION_STEP}",
    "tap F6",
    "frames 3",
    "snap phone-contacts-again",
    "tap F6",
    "frames 3",
    "restart",
])


def check_street_log(s, report, log):
    check(e2e.HOOK_OK in log and e2e.UI_HOOK_OK in log, f"hook lines missing: {log[:12]}")
    social = [line for line in log if line.startswith("WALK SOCIAL identity=")]
    check(social == [f"WALK SOCIAL identity={GREETED} journal=0"] * 2 + [f"WALK SOCIAL identity={GREETED} journal=1"],
          f"three answers of person {GREETED}, the last one making it a contact: {social}")
    audio = [line for line in log if line.startswith("AUDIO ") and not line.startswith("AUDIO ready")]
    check(not audio, f"the voice clips did not play: {audio}")
    check(e2e.report_value(report, "module") == "quartz.dll loaded",
          "DirectShow never came into the process: no clip went through the real player")


def check_card(s):
    focused, card = s.picture("focused"), s.picture("card")
    # The card at the lower right: the name line, the first choice row's key circle with its dark
    # inner disc, and the head marker over the person, above the middle of the screen.
    name_box = (W - 41 - 300, H - 310, W - 41, H - 310 + 30)
    card.expect_text(name_box, (240, 233, 215), "the person's name on the card", least=150)
    focused.expect_text(name_box, (240, 233, 215), "the stranger label on the card", least=100)
    # The key hole's colour (10, 10, 9) at alpha 232 over the light circle, in strips that overlap.
    disc = (W - 54 - 9, H - 236 + 12 - 4, W - 54 + 9, H - 236 + 12 + 4)
    check(card.count(disc, lambda p: max(p) <= 25) >= 60,
          f"card.png: the first choice row's key circle has no dark inner disc in {disc}")
    ring = (W - 54 - 13, H - 236 + 12 - 2, W - 54 - 11, H - 236 + 12 + 2)
    check(card.count(ring, lambda p: min(p) >= 120) >= 4, f"card.png: the key circle's light ring is missing in {ring}")
    check(card.count((600, 300, 700, 360), lambda p: p[0] > 220 and p[1] > 220) >= 20,
          "card.png: no head marker over the focused person")
    # The subtitle band at the bottom with the person's line in it; the world above it untouched.
    card.expect_text((200, H - 112 + 26, W - 200, H - 112 + 52), (240, 233, 215), "the subtitle line", least=300)
    card.expect_plain((0, 120, 600, 300), WORLD, "the world above the interface")
    # The notice of the new acquaintance at the upper left: its accent bar and its text.
    card.expect(29, 40, (196, 52, 42), "the notice's accent bar")
    card.expect_text((48, 36, 588, 56), (240, 233, 215), "the notice's text", least=100)
    check(card.rows != focused.rows, "the card did not change between the stranger and the acquaintance")


def check_phone(s):
    contacts, typing, conversation, settings = (s.picture(n) for n in ("phone-contacts", "phone-typing",
                                                                       "phone-conversation", "phone-settings"))
    for p in (contacts, conversation, settings):
        p.expect(PHONE[0] + 3, PHONE[1] + 300, PHONE_BODY, "the handset's body")
        p.expect(PHONE[0] + 150, PHONE[1] + 300, PHONE_SCREEN, "the phone's screen")
        p.expect_plain((0, 200, 600, 600), WORLD, "the world beside the phone")
    # Contacts: the one contact in the first row, selected: the highlight bar with the name in it.
    contacts.expect(PHONE[0] + 280, PHONE[1] + 200, PHONE_HIGHLIGHT, "the selected contact's bar")
    contacts.expect_text(phone_box(44, 197, 200, 22), PHONE_SCREEN, "the contact's name in the selected row",
                         least=60, tolerance=30)
    contacts.expect_text(phone_box(41, 155, 248, 26), PHONE_INK, "the page title", least=40, tolerance=40)
    # The text sent: the player's bubble on the right, then the contact typing, then its reply in the
    # contact's bubble below a gap.
    for p in (typing, conversation):
        p.expect(PHONE[0] + 290, PHONE[1] + 194 + 4, PHONE_HIGHLIGHT, "the player's message bubble")
    reply = phone_box(36, 225 - 1, 200, 15)
    conversation.expect(reply[0] + 190, reply[1] + 7, PHONE_BUBBLE, "the contact's reply bubble")
    conversation.expect_text(reply, PHONE_INK, "the reply's text", least=40, tolerance=40)
    check(typing.count(reply, lambda p: p == PHONE_BUBBLE) > 0, "phone-typing.png: no typing line of the contact")
    check(typing.rows != conversation.rows, "the reply did not change the conversation")
    settings.expect_text(phone_box(41, 155, 248, 26), PHONE_INK, "the Settings title", least=40, tolerance=40)
    check(settings.count(phone_box(36, 190, 260, 140), lambda p: p == PHONE_HIGHLIGHT) > 500,
          "phone-settings.png: no selected row on the Settings page")


def check_street_archive(s):
    archive = e2e.read_archive(os.path.join(s.data, "velmarra.dat"))
    person = archive["persons"][GREETED - 1]
    check(person.model == GREETED_MODEL, f"person {GREETED} is not the greeted ped: {person.tokens[:14]}")
    check(person.disclosures & NAME_BIT and person.disclosures & JOB_BIT,
          f"the greeted person's name and job are not recorded: disclosures {person.disclosures}")
    mail = archive["lines"][archive["lines"].index(next(l for l in archive["lines"] if l.startswith("MAIL "))):]
    messages = [line.split(" ") for line in mail[1:] if line]
    check(mail[0] == "MAIL 2" and len(messages) == 2, f"the text and its reply are not stored: {mail[:3]}")
    sent, reply = messages
    check(sent[1] == str(GREETED) and sent[5] == "1" and sent[8] == '"TXT_HELLO"',
          f"the sent text: {' '.join(sent)}")
    check(reply[1] == str(GREETED) and reply[5] == "0" and reply[8].startswith('"TXT_REPLY_'),
          f"the reply: {' '.join(reply)}")
    return archive


def check_restart(s, before, report, log):
    init = [line for line in log if line.startswith(e2e.INIT_LINE)]
    check(len(init) == 1 and int(init[0][len(e2e.INIT_LINE):]) == len(before["persons"]),
          f"the restart did not read the archive's {len(before['persons'])} persons back: {init}")
    reattached = [line for line in log if line.startswith("Reattached known contact id=")]
    check(reattached == [f"Reattached known contact id={GREETED}"], f"reattached: {reattached}")
    contacts = s.picture("phone-contacts-again")
    contacts.expect(PHONE[0] + 280, PHONE[1] + 200, PHONE_HIGHLIGHT, "the contact read back, selected")
    first = s.picture("phone-contacts")
    name = phone_box(44, 197, 244, 24)
    check(list(contacts.pixels(name)) == list(first.pixels(name)), "the contact's name differs after the restart")
    after = e2e.read_archive(os.path.join(s.data, "velmarra.dat"))
    check(after["lines"][after["lines"].index("MAIL 2"):] == before["lines"][before["lines"].index("MAIL 2"):],
          "the messages changed across the restart")


def street(s, step):
    step("install into a fresh game folder", s.install)
    report, log = step("play: greet, card, phone, text and reply", s.play_rendered, STREET_PLAY)
    step("log: the answers, the contact, the clips through the player", check_street_log, s, report, log)
    step("pictures: the card, the head marker and the subtitle", check_card, s)
    step("pictures: the phone's Contacts, conversation and Settings", check_phone, s)
    archive = step("archive: the name, the job and the messages", check_street_archive, s)
    report, log = step("play again after a restart of the game", s.play_rendered, STREET_AGAIN)
    step("restart: the archive read back, the contact reattached and on the phone", check_restart, s, archive,
         report, log)


# ---- meeting: an invitation that becomes a meeting and an outing ------------------------------------------
# By the Pizza Stack (the venue a meal goes to from here), on flat ground with one path node of the
# sidewalk ten units from the venue, which becomes the meeting point; the camera stands behind it.
# Ten peds stand on the far side; the eleventh, person 11, talks for five turns, so four greetings
# make it a contact fond enough of the player to be invited.
VENUE = (2105.0, -1806.0, 13.5)
SIDEWALK = (2105.0, -1796.0, 13.5)
INVITED = 11
MEETING_DUE = e2e.frames_for(20000)  # a meeting at a venue is due 20 s after the invitation
MEAL_SCENE = e2e.frames_for(4700)  # from the greeting at the table to the meal's end


def meeting_session():
    lines = ["player 2105 -1776 13.5", f"camera {VENUE[0]:g} {VENUE[1]:g} 15", "ground 12.5",
             f"pathnode {SIDEWALK[0]:g} {SIDEWALK[1]:g} {SIDEWALK[2] - 1:g}", "clock 12 0"]
    lines += [f"ped far{i} {model} 4 {2090 + 3 * i} -1755 13.5" for i, model in enumerate(range(30, 40))]
    lines += ["ped contact 12 4 2106 -1772 13.5", "frames 30", "key LALT down", "frames 10"]
    lines += ["tap G", f"frames {COOLDOWN}"] * 4
    lines += [
        "key LALT up",
        "frames 5",
        "tap F6",  # the phone on Contacts: the new contact
        "tap ENTER",  # the contact
        "tap ENTER",  # its actions
        "tap DOWN",
        "tap DOWN",  # Invite
        "tap ENTER",  # the invitation to a meal: the answer is the phone's notice
        "frames 3",
        "snap meeting-invited",
        "tap ENTER",  # the notice read
        "tap F8",  # the meetings page
        f"frames {e2e.frames_for(300)}",
        "snap phone-meetings",
        "tap F6",
        f"frames {MEETING_DUE}",
        # The contact has walked to the point (the game moves peds along their tasks), the player comes.
        f"move contact {SIDEWALK[0] + 1:g} {SIDEWALK[1] + 1:g} {SIDEWALK[2]:g}",
        f"player {SIDEWALK[0]:g} {SIDEWALK[1] - 2:g} {SIDEWALK[2]:g}",
        "frames 20",
        "snap outing",
        "key LALT down",
        "frames 10",
        "tap G",  # at the table: the meal scene
        f"frames {MEAL_SCENE + 20}",
        "key LALT up",
        "frames 5",
        "snap meal-done",
    ]
    return "\n".join(lines) + "\n"


def check_meeting_log(report, log):
    social = [line for line in log if line.startswith("WALK SOCIAL identity=")]
    check(len(social) == 4 and all(line.startswith(f"WALK SOCIAL identity={INVITED} ") for line in social) and
          social[-1].endswith("journal=1"), f"four answers of person {INVITED}, a contact at the end: {social}")
    meeting = [line for line in log if line.startswith("MEETING ")]
    check(meeting[:2] == [f"MEETING scheduled identity={INVITED}",
                          f"MEETING sidewalk resolved identity={INVITED} x=2105.000000 y=-1796.000000 z=13.500000"],
          f"the invitation and the meeting point: {meeting}")
    calls = {line.split(" ")[1]: int(line.split(" ")[2]) for line in report if line.startswith("called ")}
    # The meeting point's radar blip, the walk given to the contact, both eating, the screen faded
    # out and in again, and the hour that passed.
    for function, least in (("HostAddCoordBlip", 1), ("HostConstructGoToPointTask", 1), ("HostConstructAnimTask", 2),
                            ("HostCameraFade", 2), ("HostSetGameClock", 1)):
        check(calls.get(function, 0) >= least, f"the game's {function} was called {calls.get(function, 0)} times")


def check_meeting_pictures(s):
    invited, meetings, outing, done = (s.picture(n) for n in ("meeting-invited", "phone-meetings", "outing",
                                                              "meal-done"))
    invited.expect(PHONE[0] + 150, PHONE[1] + 300, PHONE_SCREEN, "the phone's screen")
    invited.expect_text(phone_box(36, 190, 260, 140), PHONE_INK, "the invitation's answer on the phone", least=100,
                        tolerance=40)
    # The meetings page: the meeting icon beside the title, the appointment selected in the first row.
    icon = phone_box(40, 151, 28, 28)
    check(meetings.count(icon, lambda p: p[0] > 180 and p[2] < 120) > 40, f"phone-meetings.png: no meeting icon in {icon}")
    meetings.expect(PHONE[0] + 280, PHONE[1] + 200, PHONE_HIGHLIGHT, "the appointment's selected row")
    meetings.expect_text(phone_box(44, 197, 200, 40), PHONE_SCREEN, "the appointment's name and time", least=80,
                         tolerance=30)
    # The outing begins with the partner's line as the subtitle; the meal's end is told in a notice.
    outing.expect_text((200, H - 112 + 26, W - 200, H - 112 + 52), (240, 233, 215), "the partner's opening line",
                       least=200)
    done.expect(29, 40, (196, 52, 42), "the notice of the meal's end")
    done.expect_text((48, 36, 588, 56), (240, 233, 215), "the notice's text", least=100)


def check_meeting_archive(s):
    archive = e2e.read_archive(os.path.join(s.data, "velmarra.dat"))
    lines = archive["lines"]
    meetings = lines[lines.index(next(line for line in lines if line.startswith("MEETINGS "))):]
    check(meetings[0] == "MEETINGS 1", f"appointments: {meetings[:3]}")
    appointment = meetings[1].split(" ")
    check(appointment[0] == str(INVITED) and appointment[1] == "3" and appointment[7] == "0" and
          tuple(float(v) for v in appointment[4:7]) == SIDEWALK,
          f"the appointment is not a meal met at the sidewalk point: {meetings[1]}")
    mail = lines[lines.index(next(line for line in lines if line.startswith("MAIL "))):]
    check(mail[0] == "MAIL 1" and mail[1].split(" ")[1] == str(INVITED) and mail[1].endswith('"MAIL_GOOD_OUTING"'),
          f"the message of the good outing: {mail[:2]}")


def meeting(s, step):
    step("install into a fresh game folder", s.install)
    report, log = step("play: a contact made, invited, met and taken to a meal", s.play_rendered, meeting_session())
    step("log and game: the invitation, the meeting point, the outing", check_meeting_log, report, log)
    step("pictures: the answer, the meetings page, the outing, the meal's end", check_meeting_pictures, s)
    step("archive: the meeting met, the message of the outing", check_meeting_archive, s)


# ---- side: a side event offered and accepted -----------------------------------------------------------------
# The first side event is due after FirstEventSeconds of free play (15 at the least). The street holds
# one ped, a street woman (ped type 22): she may talk, but no ambush takes a ped of her type, and
# there is no car for a battery scene, so the first scene that can be offered is the question of the
# way, which she asks.
FIRST_EVENT_SECONDS = 15
SIDE_PERSON = 1
SIDE_PLAY = "\n".join([
    f"player {e2e.fmt(PLAYER)}", f"camera {e2e.fmt(CAMERA)}", "clock 12 0",
    "ped asker 63 22 2242 -1660 13.5",  # ten units in front of the player
    f"frames {e2e.frames_for(FIRST_EVENT_SECONDS * 1000) + 20}",
    "snap side-offered",
    "player 2241 -1665 13.5",  # the player walks up to her: within reach of the focus
    "key LALT down",
    "frames 10",
    "tap G",  # the question
    f"frames {COOLDOWN}",
    "snap side-asked",
    "tap G",  # the answer: the thanks and the reward
    "frames 20",
    "snap side-done",
    "key LALT up",
    "frames 5",
]) + "\n"


def check_side_log(report, log):
    side = [line for line in log if line.startswith("SIDE ")]
    check(side == [f"SIDE offered kind=1 identity={SIDE_PERSON}", f"SIDE completed identity={SIDE_PERSON}"],
          f"the offer of the way and its completion: {side}")
    check(not any(line.startswith("AMBUSH ") for line in log), f"an ambush started: {log}")
    calls = {line.split(" ")[1]: int(line.split(" ")[2]) for line in report if line.startswith("called ")}
    # The waiting person's task and the marker on the radar over her.
    for function in ("HostConstructWaitTask", "HostAddEntityBlip"):
        check(calls.get(function, 0) >= 1, f"the game's {function} was never called")


def check_side_pictures(s):
    offered, asked, done = (s.picture(n) for n in ("side-offered", "side-asked", "side-done"))
    # The notice that someone asks for help, and her request as the subtitle.
    offered.expect(29, 40, (196, 52, 42), "the notice's accent bar")
    offered.expect_text((48, 36, 588, 80), (240, 233, 215), "the notice that someone needs help", least=100)
    # The help marker over her head, in the middle of the screen above her.
    offered.expect_text((560, 320, 760, 370), (235, 213, 142), "the help marker over her", least=30, tolerance=30)
    subtitle = (200, H - 112 + 26, W - 200, H - 112 + 52)
    for p, what in ((offered, "the request"), (asked, "the question"), (done, "the thanks")):
        p.expect_text(subtitle, (240, 233, 215), f"{what} as the subtitle", least=200)
    check(list(offered.pixels(subtitle)) != list(asked.pixels(subtitle)) != list(done.pixels(subtitle)),
          "the subtitle did not change from the request to the question to the thanks")
    # After the thanks the card names her: the name line is longer than the stranger's label.
    name_box = (W - 41 - 300, H - 310, W - 41, H - 310 + 30)
    light = (240, 233, 215)
    before, after = asked.expect_text(name_box, light, "the card's label"), done.expect_text(name_box, light, "the name")
    check(after > before, f"the card does not show her name after the thanks ({before} -> {after} text pixels)")


def check_side_archive(s):
    archive = e2e.read_archive(os.path.join(s.data, "velmarra.dat"))
    person = archive["persons"][SIDE_PERSON - 1]
    check(person.model == 63 and person.disclosures & NAME_BIT, f"the helped person did not tell her name: "
                                                                f"{' '.join(person.tokens[:14])}")
    world = next(line for line in archive["lines"] if line.startswith("WORLD "))
    check(world.split(" ")[1] == "4", f"the help did not raise the honor by one step (4): {world}")


def side(s, step):
    step("install into a fresh game folder", s.install)
    s.set_setting("World", "FirstEventSeconds", str(FIRST_EVENT_SECONDS))
    report, log = step("play: free play until someone asks the way, two greetings", s.play_rendered, SIDE_PLAY)
    step("log and game: the offer, the waiting person and her marker, the help", check_side_log, report, log)
    step("pictures: the notice, the request, the question, the thanks and the name", check_side_pictures, s)
    step("archive: her name learned, the honor of the help", check_side_archive, s)


# ---- panels: the status panel, paused, the pause menu and its language row ---------------------------------
LANGUAGE_PAGE, LANGUAGE_ROW = 33, 3
PANELS_PLAY = street_session([
    "stat 22 1000",  # stamina full
    "stat 23 0",  # muscle none
    "stat 21 350",
    "stat 225 600",
    "stat 25 450",
    "key TAB down",  # Vitals held
    "frames 3",
    "snap vitals",
    "key TAB up",
    "frames 3",
    "snap released",
    "pause on",
    "key LALT down",  # Focus and Vitals held while paused
    "key TAB down",
    "frames 5",
    "snap paused",
    "key TAB up",
    "key LALT up",
    f"menupos {LANGUAGE_PAGE} {LANGUAGE_ROW}",
    "menu on",
    f"frames {e2e.frames_for(800)}",  # the background's fade-in is 700 ms
    "snap menu",
    "menukey right",  # the plug-in's row: the next interface language
    "frames 3",
    "snap menu-next-language",
    "menu off",
    "pause off",
    "frames 5",
])


def check_vitals(s):
    vitals, released = s.picture("vitals"), s.picture("released")
    top = H - 390
    vitals.expect(24 + 296, top + 210, over_world((17, 23, 28), 244), "the status panel")
    vitals.expect(25, top + 100, (163, 213, 172), "the panel's accent")
    vitals.expect(300, top + 44 + 28 + 7, (163, 213, 172), "the full stamina bar")
    vitals.expect(300, top + 44 + 56 + 7, (47, 59, 67), "the empty muscle bar")
    vitals.expect_text((40, top + 11, 312, top + 33), (163, 213, 172), "the panel's title", least=40)
    vitals.expect_text((40, top + 44, 180, top + 60), (239, 239, 226), "the honor row's label", least=30)
    released.expect_plain((0, top - 10, 340, top + 234), WORLD, "the status panel after the key was released")


def check_paused(s):
    s.picture("paused").expect_plain((0, 0, W, H), WORLD, "the whole screen while the game is paused")


def check_menu(s, log):
    menu, after = s.picture("menu"), s.picture("menu-next-language")
    check("MENU language row installed." in log,
          f"the language row was not installed: {[line for line in log if line.startswith('MENU')]}")
    # A picture, not the plain frame: many colours over the whole screen, none of the plain frame's.
    colours = set(menu.pixels((0, 0, W, H // 2)))
    check(len(colours) > 2000, f"menu.png: {len(colours)} colours in the upper half: no background picture")
    check(menu.count((0, 0, W, H), lambda p: p == (21, 29, 34)) < 100, "menu.png: the plain frame is drawn")
    # The frame over it: the accent on the upper rule, and the caption.
    sx, sy = W / 640, H / 448
    accent = menu.at(int(40 * sx), int(78 * sy) + 1)
    check(accent[0] > 150 and accent[1] < 100 and accent[2] < 100, f"menu.png: the accent on the rule is {accent}")
    menu.expect_text((34 * sx, 413 * sy, 434 * sx, 425 * sy), (200, 192, 172), "the caption", least=60, tolerance=50)
    # The game's rows printed as texture text, and the plug-in's language row in the game's row 3,
    # whose own label the game did not draw; the next language changes the row's text.
    row = (int(35 * sx), int(242 * sy), int(35 * sx + 350 * sx), int(266 * sy))
    menu.expect_text(row, (245, 238, 220), "the language row (selected)", least=100, tolerance=40)
    check(list(menu.pixels(row)) != list(after.pixels(row)), "the language row's text did not change")
    game_row = (int(140 * sx), int(182 * sy), int(280 * sx), int(202 * sy))
    menu.expect_text(game_row, (245, 238, 220), "the game's first row as texture text", least=60, tolerance=40)


def panels(s, step):
    step("install into a fresh game folder", s.install)
    s.set_setting("Interface", "MenuLanguageRow", "1")
    language = s.setting("Interface", "Language")
    report, log = step("play: vitals, paused, the pause menu", s.play_rendered, PANELS_PLAY)
    step("pictures: the status panel while Vitals is held", check_vitals, s)
    step("pictures: nothing drawn while paused", check_paused, s)
    step("pictures: the themed pause menu and its language row", check_menu, s, log)

    def language_saved():
        now = s.setting("Interface", "Language")
        check(now is not None and now != language, f"the language row did not save a new language: {language} -> {now}")
        menu_input = [line for line in report if line.startswith("menukey ")]
        check(menu_input == ["menukey right out=0"], f"the game saw the row's input: {menu_input}")
    step("settings: the language row saved the next language", language_saved)


# ---- Main ---------------------------------------------------------------------------------------------------
PICTURES = {"card": "card", "phone-contacts": "phone-contacts", "phone-conversation": "phone-conversation",
            "phone-settings": "phone-settings", "phone-meetings": "phone-meetings", "vitals": "status-panel",
            "menu": "pause-menu"}


SCENARIOS = (("street", street), ("meeting", meeting), ("side", side), ("panels", panels))


def run_scenario(name, play, args, home, failures):
    """One scenario on a virtual display of its own; its failure goes into `failures`."""
    wine = e2e.Wine(args.wine, args.prefix)
    s = None

    def step(title, action, *extra):
        t = time.monotonic()
        try:
            result = action(*extra)
        except Exception as e:  # a failed check, a timeout, a picture that cannot be read
            print(f"FAIL {name}: {title}: {e}\n     game folder kept: {s.game}", flush=True)
            failures.append(f"{name}: {title}")
            raise StepFailed(str(e))
        print(f"ok   {name}: {title} ({time.monotonic() - t:.1f} s)", flush=True)
        return result

    try:
        wine.start()
        s = RenderedScenario(name, args.work, wine, args.setup, args.host, home)
        give_desktop(wine, s.host_name, f"VelmarraRendered{name.title()}")
        play(s, step)
    except StepFailed as e:
        if s is None or not failures or not failures[-1].startswith(name + ":"):
            print(f"FAIL {name}: {e}", flush=True)
            failures.append(f"{name}: {e}")
        return
    finally:
        wine.stop()
    if args.pictures:
        os.makedirs(args.pictures, exist_ok=True)
        for source, target in PICTURES.items():
            path = os.path.join(s.pictures, source + ".png")
            if os.path.exists(path):
                shutil.copyfile(path, os.path.join(args.pictures, target + ".png"))
    if not args.keep:
        shutil.rmtree(s.base)


def main():
    parser = argparse.ArgumentParser()
    for option in ("--setup", "--host", "--prefix", "--work"):
        parser.add_argument(option, required=True)
    parser.add_argument("--wine", default="wine")
    parser.add_argument("--pictures", help="copy the pictures for the README here")
    parser.add_argument("--keep", action="store_true", help="keep the game folders of passed scenarios too")
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    home = tempfile.mkdtemp(prefix="alsa-home-", dir=args.work)
    with open(os.path.join(home, ".asoundrc"), "w") as f:
        f.write("pcm.!default { type null }\n")
    failures = []
    started = time.monotonic()
    threads = [threading.Thread(target=run_scenario, args=(name, play, args, home, failures))
               for name, play in SCENARIOS]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    shutil.rmtree(home, ignore_errors=True)
    print(f"{'FAILED: ' + ', '.join(failures) if failures else 'passed'} in {time.monotonic() - started:.0f} s")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
