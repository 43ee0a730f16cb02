#!/usr/bin/env python3
"""Writes the seed corpora of the readers' fuzz targets into tests/fuzz/corpus/<target>/.

The seeds are committed; run this again only to change them. The inputs of past findings, kept
beside them as found_*, are left as they are. They come from the shipped files
(data/languages.tsv, data/settings.ini, the package manifest), the cases of the readers' tests and
the installer's package fixtures. The archive's seeds are not written here.

Usage: make_seeds.py [TARGET...]   (catalog, genders, bindings, settings, package; default all)
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(ROOT, "tools"))
sys.path.insert(0, os.path.join(ROOT, "tests", "setup"))
import build_package as bp  # noqa: E402


def shipped(path):
    with open(os.path.join(ROOT, path), "rb") as f:
        return f.read()


def catalog():
    table = shipped("data/languages.tsv")
    lines = table.split(b"\r\n")
    rows = [line for line in lines if line]
    templates = [row for row in rows if b"{0}" in row.split(b"\t")[0]]
    plain = [row for row in rows if b"{0}" not in row.split(b"\t")[0]]
    return {
        "shipped.tsv": table,
        # The least a table may hold, with LF line ends and no end after the last line.
        "first_30_rows.tsv": b"\n".join(rows[:30]),
        # Every template among just enough plain rows, with the marks an editor leaves: a byte-order
        # mark on the first and on a pasted line, a comment, a blank line, a field beyond English.
        "templates.tsv": b"\xef\xbb\xbf# templates\r\n" + b"\r\n".join(templates) + b"\r\n\r\n\xef\xbb\xbf"
                         + b"\r\n".join(row + b"\textra" for row in plain[:30 - len(templates)]) + b"\r\n",
        "29_rows.tsv": b"\r\n".join(rows[:29]) + b"\r\n",
        "four_fields.tsv": b"\r\n".join(rows[:30]) + b"\r\nKEY\ta\tb\tc\r\n",
        "duplicate_key.tsv": b"\r\n".join(rows[:30] + rows[:1]) + b"\r\n",
    }


# A definition file in the game's format: a section of model lines (id, model, texture dictionary,
# ped type, behaviour, animation group, then more fields), with comments and section lines. Made up
# for the tests, with the shapes the reader must handle.
PEDS_SAMPLE = b"""# pedestrian definitions, a sample made for the tests
peds
0, sampnil, sampnil, CIVMALE, STAT_STREET_GUY, man, 1FFF, 0, null, 0, 0, PED_TYPE_GEN, VOICE_A, VOICE_B
7, sampma, sampma, CIVMALE, STAT_STREET_GUY, man, 1FFF, 0, man, 3, 3, PED_TYPE_GEN, VOICE_C, VOICE_C
9, sampfa, sampfa, CIVFEMALE, STAT_SENSIBLE_GIRL, woman, 1FFF, 1, null, 9, 9, PED_TYPE_GEN, VOICE_D, VOICE_D
10, sampfo, sampfo, CIVMALE, STAT_OLD_GIRL, oldfatwoman, 1FFF, 0, null, 2, 2
11, sampfp, sampfp, PROSTITUTE, STAT_PROSTITUTE, sexywoman, 1FFF, 1, null, 9, 9 # a comment after a line
12,sampft,sampft,CIVMALE,STAT_TOUGH_GIRL,FEMALE,1FFF
# 13, sampcm, sampcm, CIVFEMALE, STAT_STREET_GIRL, woman
14\tsamptb\tsamptb\tCIVMALE\tSTAT_STREET_GUY\tman
311, sampla, sampla, CIVFEMALE, STAT_GANG1, gang1, 1FFF\r
312, sampout, sampout, CIVFEMALE, STAT_GANG1, woman
-1, sampneg, sampneg, CIVFEMALE, STAT_GANG1, woman
end
cars
400, sampcar, sampcar, car, SAMPCAR, SAMPCAR, null, normal, 10, 0, 0
end
"""


def genders():
    return {
        "sample.ide": PEDS_SAMPLE,
        "short_lines.ide": b"30, a, a, CIVFEMALE, S, woman\n30, a, a, CIVMALE, S, man",
        "bad_ids.ide": b"x24, a, a, CIVFEMALE, S, woman\n99999999999999999999, a, a, CIVFEMALE, S, woman\n"
                       b"0x10, a, a, CIVFEMALE, S, woman\n+5, a, a, CIVFEMALE, S, woman\n",
    }


# The bindings target takes one value a line, for Focus, Greet, ... in order.
def bindings():
    defaults = [b"LALT,-", b"G,-", b"H,-", b"J,-", b"R,-", b"E,-", b"F6,P", b"UP,W", b"DOWN,S", b"LEFT,A",
                b"RIGHT,D", b"ENTER,E", b"BACKSPACE,Q", b"ESC,-", b"TAB,-", b"F7,-", b"F8,-", b"F10,-"]
    edges = [b"F25", b" g ", b"NUM7,0x70", b"0x00,none", b"banana,apple", b"F4294967297", b"0x4Z",
             b"0x100000047", b"0x0000000047", b"G,,", b"0xC0", b"0xBD,0xBD", b"\xc3\x9c,Q", b"",
             b"rshift,mouse4", b"H" + b" " * 61 + b",J", b",P", b"F5,-"]
    return {
        "defaults.txt": b"\n".join(defaults),
        "edges.txt": b"\n".join(edges),
        "table_names.txt": b"\n".join(b"%s,%s" % pair for pair in [
            (b"LALT", b"RALT"), (b"LSHIFT", b"RSHIFT"), (b"LCTRL", b"RCTRL"), (b"TAB", b"ENTER"),
            (b"BACKSPACE", b"ESC"), (b"SPACE", b"UP"), (b"DOWN", b"LEFT"), (b"RIGHT", b"INSERT"),
            (b"DELETE", b"HOME"), (b"END", b"PAGEUP"), (b"PAGEDOWN", b"CAPSLOCK"), (b"MOUSE1", b"MOUSE2"),
            (b"MOUSE3", b"MOUSE4"), (b"MOUSE5", b","), (b".", b"-"), (b"+", b"F24"), (b"NUM0", b"NUM9"),
            (b"0xFF", b"0x01")]),
    }


def settings():
    controls = b"\r\n".join([b"[Controls]", b"Focus=RALT,LALT", b"Greet= g ", b"Phone=,P", b"PhoneUp=X,apple",
                             b"Save=0xC0,0xBD", b"Vitals=\"TAB\""])
    return {
        "shipped.ini": shipped("data/settings.ini"),
        "default.ini": b"[World]\r\nAutoRestore=1\r\n; Set 0 to disable natural returns. F9 still allows a "
                       b"manual reunion.\r\n\r\n[Interface]\r\nScalePercent=100\r\nAutoCloseSeconds=0\r\n",
        "every_key.ini": b"\xef\xbb\xbf[World]\r\nAutoRestore=0\r\nSideEvents=0\r\nFirstEventSeconds=5\r\n"
                         b"BatteryEvents=0\r\n\r\n[Interface]\r\nScalePercent=300\r\nAutoCloseSeconds=-1\r\n"
                         b"Language=EN\r\nModernMenu=0\r\nMenuLanguageRow=1\r\nModTalkOverNative=0\r\n\r\n"
                         b"[Audio]\r\nEnabled=0\r\nVoicePercent=0x7F\r\nHonorPercent=250\r\n\r\n"
                         b"[Development]\r\nEnableReunion=2\r\n\r\n" + controls + b"\r\n",
        "odd_forms.ini": b"[INTERFACE]\nscalepercent = 90% \nLanguage=\"ru\"\n[ World ]\nFirstEventSeconds\n"
                         b"SideEvents=\n[Audio]\nVoicePercent=4294967386\n[Interface]\nAutoCloseSeconds=30\n",
    }


def package():
    import make_package_fixtures as fixtures  # the installer reader's own test packages

    seeds = {}
    for case, _, write, _ in fixtures.cases:
        if case in ("count_10000", "size_256_mib", "size_256_mib_plus_1"):
            continue  # large files; their limits are seeded smaller below
        path = os.path.join(HERE, "corpus", "package", case + ".pkg")
        with open(path, "wb") as f:
            write(f)
        with open(path, "rb") as f:
            seeds[case + ".pkg"] = f.read()
    # The shipped package's records, each payload a stand-in but the small text files, after a
    # stand-in program.
    import io
    records = []
    for name, flag, source in bp.read_manifest(os.path.join(ROOT, "setup", "package-manifest.tsv")):
        text = source.startswith("data/") and source.endswith((".ini", ".txt"))
        records.append(bp.Record(name.encode("utf-8"), flag, shipped(source) if text else b"stand-in"))
    out = io.BytesIO()
    bp.write_package(out, fixtures.PROGRAM, records)
    seeds["shipped_manifest.pkg"] = out.getvalue()
    return seeds


TARGETS = {"catalog": catalog, "genders": genders, "bindings": bindings, "settings": settings, "package": package}


def main(argv):
    for target in argv or TARGETS:
        folder = os.path.join(HERE, "corpus", target)
        os.makedirs(folder, exist_ok=True)  # the inputs of findings (found_*) stay
        for name, data in TARGETS[target]().items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
        print(f"{folder}: {len(os.listdir(folder))} seeds")


if __name__ == "__main__":
    main(sys.argv[1:])
