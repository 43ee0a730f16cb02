#!/usr/bin/env python3
"""Check a block of translation rows before it goes into data/languages.tsv.

Usage: check_rows.py ROWS_FILE KEYS_FILE
  e.g. check_rows.py data/languages.tsv tests/fixtures/languages_keys.txt

ROWS_FILE holds rows of the translation table: key, Turkish, Russian,
Spanish, English, separated by TAB, every line ended by CR LF.
KEYS_FILE lists the keys the rows must have, one per line, in order.

The rules are the shipped table's: UTF-8 without byte-order mark, CR LF
after every line (the last one too), no empty or comment line, exactly five
fields, no empty text, keys in the given order. Placeholders ("{0}", "{1}",
...) of a template key must appear in all four texts, and the four texts of
a row must carry the same placeholders. A Turkish source-sentence key is the
Turkish text folded to plain ASCII, so folding the Turkish column must give
the key back exactly.

Prints one line per problem and exits with 1 when there is any, else 0.
"""

import re
import sys

LANGUAGES = ("Turkish", "Russian", "Spanish", "English")

# Identifier keys: capitals, digits and underscores after a family prefix
# ("PHONE_CONTACTS", "MAIL_NEW_MESSAGE"). Everything else is a source sentence.
IDENTIFIER_KEY = re.compile(r"^[A-Z]+_[A-Z0-9_]+$")
PLACEHOLDER = re.compile(r"\{(\d+)\}")

TURKISH_TO_ASCII = str.maketrans({
    "ç": "c", "ğ": "g", "ı": "i", "İ": "I", "ö": "o", "ş": "s", "ü": "u",
    "Ç": "C", "Ğ": "G", "Ö": "O", "Ş": "S", "Ü": "U",
})

BOM = "\ufeff"


def fold_turkish(text):
    return text.translate(TURKISH_TO_ASCII)


def is_identifier_key(key):
    return IDENTIFIER_KEY.match(key) is not None


def placeholders(text):
    return sorted(set(int(n) for n in PLACEHOLDER.findall(text)))


def read_keys(path, problems):
    try:
        with open(path, "r", encoding="utf-8", newline="") as handle:
            text = handle.read()
    except (OSError, UnicodeDecodeError) as error:
        problems.append(f"{path}: cannot read key list: {error}")
        return None
    keys = [line.rstrip("\r") for line in text.split("\n")]
    if keys and keys[-1] == "":
        keys.pop()
    seen = set()
    for number, key in enumerate(keys, 1):
        if key == "":
            problems.append(f"{path}:{number}: empty key in key list")
        elif key in seen:
            problems.append(f"{path}:{number}: key listed twice: {key!r}")
        seen.add(key)
    return keys


def split_lines(data, path, problems):
    """Returns the decoded lines of a rows file, or None when it is unusable."""
    if data.startswith(BOM.encode("utf-8")):
        problems.append(f"{path}: starts with a byte-order mark")
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError as error:
        problems.append(f"{path}: not valid UTF-8 at byte {error.start}")
        return None
    if text == "":
        problems.append(f"{path}: empty file")
        return []
    if not text.endswith("\r\n"):
        problems.append(f"{path}: last line does not end with CR LF")
    lines = text.split("\r\n")
    if lines[-1] == "":
        lines.pop()
    for number, line in enumerate(lines, 1):
        if "\n" in line or "\r" in line:
            problems.append(f"{path}:{number}: line break other than CR LF")
    return lines


def check_row(fields, where, problems):
    key, texts = fields[0], fields[1:]
    if key.strip() != key:
        problems.append(f"{where}: key has leading or trailing blanks: {key!r}")
    for language, text in zip(LANGUAGES, texts):
        if text == "":
            problems.append(f"{where}: empty {language} text for {key!r}")
        elif text.strip() != text:
            problems.append(f"{where}: {language} text has leading or trailing blanks")

    key_marks = placeholders(key)
    if key_marks:
        if "{0}" not in key:
            problems.append(f"{where}: template key without {{0}}: {key!r}")
        if key_marks != list(range(len(key_marks))):
            problems.append(f"{where}: template key placeholders not numbered from 0: {key!r}")
    text_marks = [placeholders(text) for text in texts]
    for language, marks in zip(LANGUAGES, text_marks):
        missing = [m for m in key_marks if m not in marks]
        if missing:
            names = ", ".join("{%d}" % m for m in missing)
            problems.append(f"{where}: {language} text lost {names} of template {key!r}")
    if any(marks != text_marks[0] for marks in text_marks[1:]):
        summary = "; ".join(f"{language} {marks}" for language, marks in zip(LANGUAGES, text_marks))
        problems.append(f"{where}: texts of {key!r} carry different placeholders ({summary})")

    if not is_identifier_key(key):
        folded = fold_turkish(texts[0])
        if folded != key:
            problems.append(f"{where}: Turkish text folds to {folded!r}, not to the key {key!r}")


def check_rows(rows_path, keys_path):
    problems = []
    keys = read_keys(keys_path, problems)
    try:
        with open(rows_path, "rb") as handle:
            data = handle.read()
    except OSError as error:
        problems.append(f"{rows_path}: cannot read: {error}")
        return problems
    lines = split_lines(data, rows_path, problems)
    if lines is None:
        return problems

    row_keys = []
    for number, line in enumerate(lines, 1):
        where = f"{rows_path}:{number}"
        if BOM in line:
            problems.append(f"{where}: byte-order mark inside the line")
        if line == "":
            problems.append(f"{where}: empty line")
            continue
        if line.startswith("#"):
            problems.append(f"{where}: comment line")
            continue
        fields = line.split("\t")
        if len(fields) != 5:
            problems.append(f"{where}: {len(fields)} fields instead of 5")
            if len(fields) < 5:
                row_keys.append(fields[0])
                continue
            fields = fields[:5]
        row_keys.append(fields[0])
        check_row(fields, where, problems)

    seen = {}
    for number, key in enumerate(row_keys, 1):
        if key in seen:
            problems.append(f"{rows_path}:{number}: key {key!r} already on line {seen[key]}")
        else:
            seen[key] = number

    if keys is not None and row_keys != keys:
        if len(row_keys) != len(keys):
            problems.append(f"{rows_path}: {len(row_keys)} rows, key list has {len(keys)}")
        for number, (got, wanted) in enumerate(zip(row_keys, keys), 1):
            if got != wanted:
                problems.append(f"{rows_path}:{number}: key {got!r}, key list expects {wanted!r}")
                break
    return problems


def main(argv):
    if len(argv) != 3:
        print("usage: check_rows.py ROWS_FILE KEYS_FILE", file=sys.stderr)
        return 2
    problems = check_rows(argv[1], argv[2])
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} problem(s)")
        return 1
    print("rows OK")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
