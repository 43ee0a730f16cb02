#!/usr/bin/env python3
"""Checks the second half of the translation table (rows-b.tsv) before it is merged into
data/languages.tsv.

The file must load in the plug-in's catalog exactly as shipped: five TAB-separated fields, no empty
text, CR LF after every line, no byte-order mark, and the keys in the order of keys-b.txt. Texts
that carry a value keep their "{0}", Turkish source-sentence keys are the ASCII folding of their
Turkish text, and every text fits the place where it is drawn (notice, subtitle, phone notice,
message thread or a single phone/card line), measured with the same line wrapping the plug-in uses.

Usage: check_rows_b.py [rows-b.tsv] [keys-b.txt]
Exit code 0 when every check passes, 1 otherwise (each problem is printed on its own line).
"""

import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_ROWS = os.path.join(HERE, "rows-b.tsv")
DEFAULT_KEYS = os.path.join(HERE, "keys-b.txt")

LANGUAGES = ("Turkish", "Russian", "Spanish", "English")

TURKISH_FOLD = str.maketrans({
    "ç": "c", "ğ": "g", "ı": "i", "İ": "I", "ö": "o", "ş": "s", "ü": "u",
    "Ç": "C", "Ğ": "G", "Ö": "O", "Ş": "S", "Ü": "U",
})

PLACEHOLDER = re.compile(r"\{[0-9]+\}")

# Identifier keys whose texts get a value put into their first "{0}" (a name, an amount, a venue,
# a file name or a count). Every column must carry exactly one "{0}" and no other placeholder.
FORMAT_KEYS = {
    "PHONE_CONTACT_REMOVED", "FEUD_START", "PHONE_INVITE_VENUE", "ROMANCE_HOME_COUNT",
    "MAIL_NETWORK_WARNING", "MAIL_NETWORK_THANKS", "MAIL_FROM", "AMB_PICKPOCKET",
    "AMB_PICKPOCKET_CAUGHT", "AMB_MUGGING_THANKS", "MENU_LANG_MISSING", "MEET_CANCEL_PROVOKE",
    "ACT_MEAL_SCENE_DONE",
}

# Literal text a row must contain in every column.
REQUIRED_TEXT = {"MENU_LANG_MISSING": "text\\{0}"}

# Sample values for the "{0}" of the format keys when measuring how long a text gets.
SAMPLE_NAME = "Catalina Hernandez"
SAMPLE_VALUE = {
    "ROMANCE_HOME_COUNT": "12",
    "AMB_PICKPOCKET": "60",
    "AMB_PICKPOCKET_CAUGHT": "60",
    "AMB_MUGGING_THANKS": "80",
    "MENU_LANG_MISSING": "american.gxt",
}

# Where each text is drawn. Wrapped places: (characters per line, lines shown). Single-line places
# are squeezed rather than wrapped, so they get a character budget instead.
WRAPPED = {
    "notice": (56, 3),        # on-screen notice
    "speech": (74, 2),        # subtitle under the interaction card
    "phone_notice": (30, 6),  # result text in the phone body
    "message": (26, 8),       # one screen of a conversation thread
}
SINGLE_LINE = {
    "title": 22,      # phone page title (size 18), framed on the top pages
    "label": 28,      # phone row, tab, value or button text
    "hint": 38,       # phone hint line (size 11)
    "caption": 26,    # choice row of the interaction card
    "control": 20,    # binding name, shares the row with the key text
    "card_title": 24,  # name or job line of the interaction card
    "vital": 17,      # status panel row label
    "menu": 60,       # pause-menu line
}

PLACES = {
    "notice": [
        "LIFE_RIDE_CANCEL", "LIFE_VISIT_UNAVAILABLE", "LIFE_HOME_MARKER", "LIFE_SIX_HOURS",
        "PHONE_CONTACT_REMOVED", "POLICE_ARREST", "FEUD_START", "ROMANCE_BIRTH",
        "MAIL_NEW_MESSAGE", "ACT_CONTROLS", "ACT_NO_MONEY", "ACT_LEFT_BEHIND", "NIGHT_HINT",
        "NIGHT_NO_CASH", "NIGHT_NO_EXIT", "NIGHT_MORNING", "MAIL_FROM", "AMB_PICKPOCKET",
        "AMB_PICKPOCKET_CAUGHT", "AMB_PICKPOCKET_LOST", "AMB_MUGGING", "AMB_MUGGING_THANKS",
        "AMB_MUGGING_LATE", "AMB_HOTHEAD", "MEET_CANCEL_PROVOKE", "ACT_MEAL_SCENE_DONE",
    ],
    "speech": [
        "LIFE_WALK_HOME", "FEUD_LINE", "ROMANCE_GOODBYE", "ROMANCE_HOME_OFFER", "ACT_MEAL_START",
        "ACT_POOL_START", "ACT_DRIVE_START", "ACT_WALK_START", "ACT_REPLY_CATCHUP",
        "ACT_REPLY_LISTEN", "ACT_REPLY_JOKE", "ACT_REPLY_BAD_JOKE", "ACT_ABORT_ARGUMENT",
        "ACT_GOOD_END", "ACT_BAD_END", "ACT_COMPANION_CHAT", "ACT_MEAL_SCENE", "MEM_BATTERY",
        "MEM_ROBBERY", "MEM_ARGUMENT", "MEM_OUTING", "NIGHT_CALL", "NIGHT_DECLINED",
        "AMB_HOTHEAD_LINE", "CALL_HELLO",
    ],
    "phone_notice": [
        "PHONE_INVITE_VENUE", "ROMANCE_PLAN_ACCEPTED", "ROMANCE_PLAN_EXISTS", "ROMANCE_PLAN_WAIT",
        "ROUTINE_NOT_READY", "ROUTINE_ROUTE_READY", "MAIL_BLOCKED", "TXT_WAIT", "ACT_CANCELLED",
        "CTRL_RESET_DONE",
    ],
    "message": [
        "MAIL_INVITATION", "MAIL_FAMILY_PLANS", "MAIL_NETWORK_WARNING", "MAIL_NETWORK_THANKS",
        "MAIL_GOOD_OUTING", "MAIL_CALL_BUSY", "TXT_REPLY_HELLO_0", "TXT_REPLY_HELLO_1",
        "TXT_REPLY_HELLO_2", "TXT_REPLY_COLD", "TXT_REPLY_CHECK_0", "TXT_REPLY_CHECK_1",
        "TXT_REPLY_CHECK_2", "TXT_REPLY_NO_MEMORY", "TXT_REPLY_NO_FORGIVE", "TXT_REPLY_SORRY",
        "TXT_REPLY_FINE", "TXT_REPLY_INSULT", "TXT_REPLY_BYE",
    ],
    "title": [
        "PHONE_MESSAGES", "PHONE_WRITE", "PHONE_ACTIONS", "PHONE_ACTIVITIES", "VITAL_TITLE",
    ],
    "label": [
        "ROMANCE_PARTNER", "ROMANCE_INTEREST", "ROMANCE_FAMILY", "ROMANCE_NO_CHILD",
        "ROMANCE_EXPECTING", "ROMANCE_HOME_COUNT", "ROMANCE_FAMILY_SAVED", "ROMANCE_PLAN_HINT",
        "ROMANCE_PLAN", "ROMANCE_EX", "PHONE_NO_CHILD", "PHONE_CALL", "PHONE_MESSAGE",
        "PHONE_ACTIONS_HINT", "PHONE_OPEN_ACTIONS", "PHONE_MESSAGES_HINT", "PHONE_ROUTINE",
        "PHONE_ROUTINE_ROUTE", "ROUTINE_WORK_HOURS", "ROUTINE_SOCIAL_HOURS",
        "ROUTINE_HOME_HOURS", "MAIL_EMPTY", "MAIL_TYPING", "AI_WAITING", "AI_UNAVAILABLE",
        "AI_DISABLED", "ACT_MEAL", "ACT_POOL", "ACT_DRIVE", "ACT_WALK", "ACT_STOP", "ACT_JOKE",
        "ACT_LISTEN", "TXT_HELLO", "TXT_CHECK", "TXT_MEMORY", "TXT_SORRY", "TXT_INSULT",
        "TXT_BYE", "PHONE_ON", "PHONE_OFF", "PHONE_SET_EVENTS", "PHONE_SET_SCALE",
        "PHONE_SET_CONTROLS", "CTRL_RESET", "VENUE_ALHAMBRA", "VENUE_PIGPEN", "VENUE_BOTTLES",
        "VENUE_PIZZA", "VENUE_GYM", "VENUE_CLUCKIN", "VENUE_GROVE", "VENUE_ZERO", "VENUE_JIZZY",
        "VENUE_BURGER", "VENUE_COMEALOT", "VENUE_CALIGULA", "VENUE_HORSES",
    ],
    "hint": [
        "PHONE_MEET_OUTSIDE", "MAIL_REPLY_HINT", "MAIL_ACCEPT_INVITE", "MAIL_SEND_HINT",
        "PHONE_SET_HINT", "CTRL_PRESS_HINT", "CTRL_HINT",
    ],
    "caption": ["ROMANCE_HOME_ACCEPT", "NIGHT_ACCEPT", "NIGHT_DECLINE", "ACT_ASK"],
    "control": [
        "CTRL_PRESS", "CTRL_FOCUS", "CTRL_GREET", "CTRL_PROVOKE", "CTRL_DEFUSE", "CTRL_ROB",
        "CTRL_REPAIR", "CTRL_PHONE", "CTRL_PHONE_UP", "CTRL_PHONE_DOWN", "CTRL_PHONE_LEFT",
        "CTRL_PHONE_RIGHT", "CTRL_PHONE_SELECT", "CTRL_PHONE_BACK", "CTRL_PHONE_CLOSE",
        "CTRL_VITALS", "CTRL_CONTACTS", "CTRL_MEETINGS", "CTRL_SAVE",
    ],
    "card_title": [
        "Polis", "Cete uyesi", "Satici", "Saglik gorevlisi", "Itfaiyeci", "Suclu", "Evsiz",
        "Sokak kadini", "Sevgili", "Ilgi duyuyor",
    ],
    "vital": [
        "VITAL_STAMINA", "VITAL_MUSCLE", "VITAL_FAT", "VITAL_LUNG", "VITAL_APPEAL",
    ],
    "menu": ["MENU_LANG_MISSING"],
}
# The honor row adds two blanks and a signed number (up to "+100") to its label.
SPECIAL_BUDGET = {"VITAL_HONOR": SINGLE_LINE["vital"] - 6}

# Turkish source sentences spoken by a person are subtitles; everything else without a place above
# is checked against the subtitle budget too, the widest place a source sentence can take.
DEFAULT_PLACE = "speech"


def is_identifier(key):
    """Catalog identifiers are capitals, digits and underscores with a family prefix; one-word
    captions such as "SOY" are Turkish source text."""
    return re.fullmatch(r"[A-Z0-9_]+", key) is not None and "_" in key


def wrap_utf8_lines(text, max_chars):
    """The plug-in's line wrapping, on UTF-8 bytes: break at the last blank inside the window
    (not at its first position), cut hard otherwise, drop one blank after a break."""
    data = text.encode("utf-8")
    lines = []
    while data:
        pos = 0
        count = 0
        last_blank = -1
        while pos < len(data) and count < max_chars:
            if data[pos] == 0x20:
                last_blank = pos
            lead = data[pos]
            if lead < 0x80:
                step = 1
            elif lead & 0xE0 == 0xC0:
                step = 2
            elif lead & 0xF0 == 0xE0:
                step = 3
            else:
                step = 4
            pos += step
            count += 1
        cut = min(pos, len(data))
        if cut < len(data) and last_blank > 0:
            cut = last_blank
        lines.append(data[:cut].decode("utf-8", errors="replace"))
        if cut < len(data) and data[cut] == 0x20:
            cut += 1
        data = data[cut:]
    return lines


def place_of(key):
    for place, keys in PLACES.items():
        if key in keys:
            return place
    return DEFAULT_PLACE


def filled(key, text, venues):
    """The text as the player sees it, with a sample value in its "{0}"."""
    if "{0}" not in text:
        return text
    if key == "PHONE_INVITE_VENUE":
        value = max(venues, key=len) if venues else "Come-A-Lot Casino"
    else:
        value = SAMPLE_VALUE.get(key, SAMPLE_NAME)
    return text.replace("{0}", value, 1)


def check(rows_path, keys_path):
    problems = []

    def bad(line_no, message):
        problems.append(f"{rows_path}:{line_no}: {message}")

    with open(keys_path, "rb") as f:
        expected_keys = [k.rstrip("\r") for k in f.read().decode("utf-8").split("\n") if k.strip()]
    with open(rows_path, "rb") as f:
        raw = f.read()

    if raw.startswith(b"\xef\xbb\xbf"):
        problems.append(f"{rows_path}: starts with a byte-order mark")
    if not raw.endswith(b"\r\n"):
        problems.append(f"{rows_path}: the last line does not end with CR LF")
    try:
        content = raw.decode("utf-8")
    except UnicodeDecodeError as error:
        problems.append(f"{rows_path}: not valid UTF-8 ({error})")
        return problems

    lines = content.split("\n")
    if lines and lines[-1] == "":
        lines.pop()

    rows = []
    for line_no, line in enumerate(lines, start=1):
        if not line.endswith("\r"):
            bad(line_no, "line does not end with CR LF")
        else:
            line = line[:-1]
        if "\r" in line:
            bad(line_no, "stray carriage return inside the line")
        if line.startswith("\ufeff"):
            bad(line_no, "byte-order mark at the start of the line")
        if line == "" or line.startswith("#"):
            bad(line_no, "empty or comment line")
            continue
        fields = line.split("\t")
        if len(fields) != 5:
            bad(line_no, f"{len(fields)} fields instead of 5")
            continue
        key, texts = fields[0], fields[1:]
        for name, value in zip(("key",) + LANGUAGES, fields):
            if value == "":
                bad(line_no, f"{key}: empty {name} field")
            elif value != value.strip(" "):
                bad(line_no, f"{key}: {name} field has blanks at an end")
            if any(ord(ch) < 0x20 or ord(ch) == 0x7F for ch in value):
                bad(line_no, f"{key}: control character in the {name} field")
        rows.append((line_no, key, texts))

    keys = [key for _, key, _ in rows]
    if keys != expected_keys:
        if len(keys) != len(expected_keys):
            problems.append(f"{rows_path}: {len(keys)} rows, {keys_path} lists {len(expected_keys)} keys")
        for index, (got, want) in enumerate(zip(keys, expected_keys)):
            if got != want:
                problems.append(f"{rows_path}: row {index + 1} has key {got!r}, expected {want!r}")
                break
    seen = set()
    for line_no, key, _ in rows:
        if key in seen:
            bad(line_no, f"duplicate key {key!r}")
        seen.add(key)

    venues = {lang: [texts[i] for _, key, texts in rows if key.startswith("VENUE_")]
              for i, lang in enumerate(LANGUAGES)}

    for line_no, key, texts in rows:
        # Placeholders: a template keeps the key's placeholders in every column; a format key has
        # exactly one "{0}"; any other row has none, since it would show up raw on screen.
        key_marks = sorted(PLACEHOLDER.findall(key))
        for lang, text in zip(LANGUAGES, texts):
            marks = sorted(PLACEHOLDER.findall(text))
            if "{0}" in key:
                if sorted(set(marks)) != sorted(set(key_marks)) or not marks:
                    bad(line_no, f"{key}: {lang} text has placeholders {marks}, the key has {key_marks}")
            elif key in FORMAT_KEYS:
                if marks != ["{0}"]:
                    bad(line_no, f"{key}: {lang} text must carry exactly one {{0}}, has {marks}")
            elif marks:
                bad(line_no, f"{key}: {lang} text has placeholders {marks} but nothing fills them")
            required = REQUIRED_TEXT.get(key)
            if required and required not in text:
                bad(line_no, f"{key}: {lang} text must contain {required!r}")

        # Source sentences: folding the Turkish text back to ASCII gives the key.
        if not is_identifier(key):
            folded = texts[0].translate(TURKISH_FOLD)
            if folded != key:
                bad(line_no, f"{key}: Turkish text {texts[0]!r} folds to {folded!r}")

        # Room on screen.
        place = place_of(key)
        for i, (lang, text) in enumerate(zip(LANGUAGES, texts)):
            shown = filled(key, text, venues[lang])
            if key in SPECIAL_BUDGET:
                if len(shown) > SPECIAL_BUDGET[key]:
                    bad(line_no, f"{key}: {lang} text is {len(shown)} characters, room for {SPECIAL_BUDGET[key]}")
            elif place in WRAPPED:
                width, max_lines = WRAPPED[place]
                wrapped = wrap_utf8_lines(shown, width)
                if len(wrapped) > max_lines:
                    bad(line_no, f"{key}: {lang} text wraps into {len(wrapped)} lines at {width}, "
                                 f"{max_lines} are shown ({place})")
            else:
                budget = SINGLE_LINE[place]
                if len(shown) > budget:
                    bad(line_no, f"{key}: {lang} text is {len(shown)} characters, room for {budget} ({place})")

    return problems


def main(argv):
    rows_path = argv[1] if len(argv) > 1 else DEFAULT_ROWS
    keys_path = argv[2] if len(argv) > 2 else DEFAULT_KEYS
    problems = check(rows_path, keys_path)
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} problem(s)")
        return 1
    print(f"{rows_path}: OK")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
