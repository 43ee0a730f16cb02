#!/usr/bin/env python3
"""Writes the installer-package fixtures for the package reader's test into OUTDIR.

Each case is one package file made with the package builder's own writer, most of them damaged on
purpose. cases.tsv lists: case file, expected result (ok, damaged or throws). <case>.entries lists
the records the reader must return (for a damaged package, those before the bad record): the name
in hex, flag, offset and size, one record a line.
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import build_package as bp  # noqa: E402

PROGRAM = b"MZ" + bytes(range(256)) * 2  # stands in for the installer program
MIB = 1024 * 1024


def rec(name, flag=0, data=b"payload", **kw):
    return bp.Record(name.encode("utf-8") if isinstance(name, str) else name, flag, data, **kw)


def good():
    return rec("Velmarra.asi", 0, b"plug-in bytes")


cases = []  # (case, result, package bytes or writer, expected entries)


def expected_entries(records, upto=None):
    """The entries the reader returns for `records` written after PROGRAM, first `upto` of them."""
    out, position = [], len(PROGRAM)
    for r in records:
        out.append((r.name, r.flag, position if r.offset is None else r.offset,
                    len(r.data) if r.size is None else r.size))
        position += len(r.data)
    return out if upto is None else out[:upto]


def package(case, result, records, upto=None, **kw):
    def write(f):
        bp.write_package(f, PROGRAM, records, **kw)
    cases.append((case, result, write, expected_entries(records, upto)))


def raw(case, result, data, entries=()):
    cases.append((case, result, lambda f: f.write(data), list(entries)))


# A healthy package: every flag, a name beyond ASCII, an empty payload, overlapping payloads.
valid = [rec("Velmarra.asi", 0, b"plug-in bytes"),
         rec("Velmarra/settings.ini", 1, b"[World]\n"),
         rec("Velmarra/audio/cjNeettinG\u00fcl\u00fcm.wav", 0, b"RIFF"),
         rec("Velmarra/audio/README.txt", 0, b""),
         rec("CONSOLE.txt", 0, b"not a device"),
         rec("Velmarra/COM10", 0, b"not a device either"),
         rec("dinput8.dll", 2, b"loader")]
package("valid", "ok", valid)
package("overlapping_payloads", "ok", [good(), rec("again.bin", 0, b"", offset=len(PROGRAM), size=13)])
package("count_zero", "ok", [])
package("count_10000", "ok", [rec(f"f/{i:05}", 0, b"") for i in range(10000)])

# The trailer.
raw("size_15", "damaged", b"VLMPKG01" + b"\0" * 7)
raw("size_16_trailer_only", "damaged", struct.pack("<Q", 0) + bp.MAGIC)
raw("size_19", "damaged", b"\0\0\0" + struct.pack("<Q", 0) + bp.MAGIC)
package("wrong_magic", "damaged", [good()], upto=0, magic=b"VLMPKG02")
package("magic_lower_case", "damaged", [good()], upto=0, magic=b"vlmpkg01")
# The count: an empty index exactly 20 bytes before the end is the last offset that fits.
raw("index_offset_at_limit", "ok", b"MZ" + struct.pack("<I", 0) + struct.pack("<Q", 2) + bp.MAGIC)
raw("index_offset_beyond_limit", "damaged", b"MZ" + struct.pack("<I", 0) + struct.pack("<Q", 3) + bp.MAGIC)
raw("index_offset_huge", "damaged", b"MZ" + struct.pack("<I", 0) + struct.pack("<Q", 2**64 - 1) + bp.MAGIC)
package("count_10001", "damaged", [good()], upto=0, count=10001)
package("count_beyond_records", "damaged", [good(), rec("b.bin")], count=3, upto=2)

# Names: each bad one follows a good record, so the reader must stop at it with one entry read.
bad_names = {
    "name_empty": "", "name_dotdot": "Velmarra/../escape.txt", "name_dotdot_only": "..",
    "name_dot": "./Velmarra.asi", "name_dot_inside": "Velmarra/./x", "name_leading_slash": "/Velmarra.asi",
    "name_unc": "//server/share/x", "name_leading_backslash": "\\Velmarra.asi",
    "name_backslash": "Velmarra\\..\\..\\escape.txt", "name_drive": "C:/Windows/x.dll",
    "name_drive_relative": "C:x.dll", "name_colon": "Velmarra.asi:stream", "name_zero": "Velmarra.asi\0.txt",
    "name_trailing_dot": "Velmarra/x.", "name_trailing_blank": "Velmarra/x ",
    "name_folder_trailing_dot": "Velmarra./x", "name_empty_element": "Velmarra//x",
    "name_trailing_slash": "Velmarra/", "name_device_nul": "NUL", "name_device_con_ext": "Velmarra/con.txt",
    "name_device_com1": "Velmarra/COM1", "name_device_lpt9": "lpt9.log", "name_device_aux_blank": "AUX .txt",
    "name_device_superscript": "COM\u00b9",
}
for case, name in bad_names.items():
    package(case, "damaged", [good(), rec(name)], upto=1)

# Invalid UTF-8 is not damage but an error of its own.
for case, name in {"utf8_stray_byte": b"Velmarra/\xff.wav", "utf8_truncated": b"Velmarra/\xc3",
                   "utf8_overlong_slash": b"Velmarra\xc0\xafx", "utf8_surrogate": b"a\xed\xa0\x80",
                   "utf8_above_max": b"a\xf4\x90\x80\x80"}.items():
    package(case, "throws", [good(), rec(name)], upto=1)

# Flags, offsets and sizes.
package("flag_3", "damaged", [good(), rec("x.bin", 3)], upto=1)
index_at = len(PROGRAM) + 13 + 7  # both payloads before the index
package("offset_at_index_empty", "ok", [good(), rec("x.bin", 0, b"payload"), rec("e.bin", 0, b"", offset=index_at)])
package("offset_beyond_index", "damaged", [good(), rec("x.bin", 0, b"payload", offset=index_at + 1, size=0)], upto=1)
package("size_up_to_index", "ok", [good(), rec("x.bin", 0, b"payload", size=7)])
package("size_beyond_index", "damaged", [good(), rec("x.bin", 0, b"payload", size=8)], upto=1)


def huge(case, result, size):
    """A payload of `size` bytes, written as a hole so that the file stays sparse."""
    def write(f):
        f.write(PROGRAM)
        f.seek(len(PROGRAM) + size)
        index = bp.index_bytes([rec("big.bin", 0, b"", size=size)], [len(PROGRAM)])
        f.write(index + bp.trailer_bytes(len(PROGRAM) + size))
    entries = [(b"big.bin", 0, len(PROGRAM), size)] if result == "ok" else []
    cases.append((case, result, write, entries))


huge("size_256_mib", "ok", 256 * MIB)
huge("size_256_mib_plus_1", "damaged", 256 * MIB + 1)


# Records cut short: into the trailer, or past the end of the file.
def into_trailer(f):
    # The last record's size field is missing, so the reader takes the trailer's index offset for it:
    # every field is in range, only the record's end lies inside the trailer.
    records = [rec("Velmarra.asi", 0, b"", offset=0, size=13), rec("x.bin", 0, b"", offset=0)]
    f.write(PROGRAM)
    index_offset = len(PROGRAM)
    f.write(bp.index_bytes(records, [0, 0])[:-8] + bp.trailer_bytes(index_offset))


cases.append(("record_into_trailer", "damaged", into_trailer, [(b"Velmarra.asi", 0, 0, 13)]))


def name_past_end(f):
    # A name announced longer than the file, starting with bytes that are not UTF-8: damage, no error.
    index_offset = len(PROGRAM)
    f.write(PROGRAM + struct.pack("<IH", 1, 1000) + b"\xff\xfe" + bp.trailer_bytes(index_offset))


cases.append(("name_past_end", "damaged", name_past_end, []))


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "cases.tsv.tmp"), "w") as table:
        for case, result, write, entries in cases:
            with open(os.path.join(out, case + ".pkg"), "wb") as f:
                write(f)
            with open(os.path.join(out, case + ".entries"), "w") as f:
                for name, flag, offset, size in entries:
                    f.write(f"{name.hex()}\t{flag}\t{offset}\t{size}\n")
            table.write(f"{case}\t{result}\n")
    os.replace(os.path.join(out, "cases.tsv.tmp"), os.path.join(out, "cases.tsv"))


if __name__ == "__main__":
    main()
