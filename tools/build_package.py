#!/usr/bin/env python3
"""Appends the installer package to VelmarraSetup.exe.

Layout after the program: every payload back to back in record order, then the index (u32 count,
then per record u16 name length, the UTF-8 name, u8 flag, u64 offset, u64 size) and the 16-byte
trailer (u64 index offset, "VLMPKG01"). All numbers little-endian.

The records come from a manifest, one per line: name, flag and source separated by tabs. Names are
paths below the game folder with "/" as separator; a source is relative to the repository, or to the
build folder when it starts with "{build}/". Blank lines and lines starting with "#" are ignored.

Usage: build_package.py --program EXE --manifest FILE --output FILE [--root DIR] [--build-dir DIR]
"""
import argparse
import os
import struct
import sys
from dataclasses import dataclass
from typing import Optional

MAGIC = b"VLMPKG01"
MAX_COUNT = 10000
MAX_PAYLOAD = 256 * 1024 * 1024
DEVICE_NAMES = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"} | {
    f"{stem}{digit}" for stem in ("COM", "LPT") for digit in "0123456789\u00b9\u00b2\u00b3"}


@dataclass
class Record:
    name: bytes            # stored as is: UTF-8 for every package the installer accepts
    flag: int
    data: bytes = b""      # the payload, appended in record order
    offset: Optional[int] = None  # stored instead of the payload's real position (test packages)
    size: Optional[int] = None    # stored instead of len(data) (test packages)


def name_problem(name: str) -> Optional[str]:
    """Why the installer would refuse this name, or None. Mirrors the installer's own check."""
    if not name:
        return "empty name"
    if name.startswith("/"):
        return "starts with a separator"
    for bad in ("\0", ":", "\\"):
        if bad in name:
            return f"holds {bad!r}"
    for element in name.split("/"):
        if not element:
            return "empty path element"
        if element[-1] in ". ":
            return f"element {element!r} ends in a dot or a blank"
        if element.split(".")[0].rstrip(" ").upper() in DEVICE_NAMES:
            return f"element {element!r} is a device name"
    return None


def index_bytes(records, positions, count=None):
    """The index for `records`, whose payloads stand at `positions`."""
    out = bytearray(struct.pack("<I", len(records) if count is None else count))
    for record, position in zip(records, positions):
        offset = position if record.offset is None else record.offset
        size = len(record.data) if record.size is None else record.size
        out += struct.pack("<H", len(record.name)) + record.name
        out += struct.pack("<BQQ", record.flag, offset, size)
    return bytes(out)


def trailer_bytes(index_offset, magic=MAGIC):
    return struct.pack("<Q", index_offset) + magic


def write_package(out, program, records, count=None, index_offset=None, magic=MAGIC):
    """Writes program, payloads, index and trailer to the binary file `out`. The keyword arguments
    replace the true values, to make damaged packages for tests. Returns the true index offset."""
    out.write(program)
    position = len(program)
    positions = []
    for record in records:
        positions.append(position)
        out.write(record.data)
        position += len(record.data)
    out.write(index_bytes(records, positions, count))
    out.write(trailer_bytes(position if index_offset is None else index_offset, magic))
    return position


def read_manifest(path):
    """[(name, flag, source)] in file order; raises ValueError on a malformed line."""
    rows = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\r\n")
            if not line.strip() or line.startswith("#"):
                continue
            fields = line.split("\t")
            if len(fields) != 3 or fields[1] not in ("0", "1", "2"):
                raise ValueError(f"{path}:{number}: expected name, flag 0/1/2 and source separated by tabs")
            rows.append((fields[0], int(fields[1]), fields[2]))
    return rows


def resolve_source(source, root, build_dir):
    if source.startswith("{build}/"):
        return os.path.join(build_dir, source[len("{build}/"):])
    return os.path.join(root, source)


def check_manifest(rows):
    """Every problem that would make the installer refuse the package or overwrite a file twice."""
    problems = []
    seen = set()
    if len(rows) > MAX_COUNT:
        problems.append(f"{len(rows)} records, at most {MAX_COUNT}")
    for name, flag, _ in rows:
        why = name_problem(name)
        if why:
            problems.append(f"{name!r}: {why}")
        folded = name.casefold()  # Windows folders ignore case
        if folded in seen:
            problems.append(f"{name!r}: named twice")
        seen.add(folded)
    return problems


def build(program_path, manifest_path, output_path, root, build_dir):
    rows = read_manifest(manifest_path)
    problems = check_manifest(rows)
    sources = [resolve_source(source, root, build_dir) for _, _, source in rows]
    missing = [s for s in sources if not os.path.isfile(s)]
    problems += [f"missing source: {s}" for s in missing]
    if not os.path.isfile(program_path):
        problems.append(f"missing program: {program_path}")
    if not problems:
        for (name, _, _), source in zip(rows, sources):
            if os.path.getsize(source) > MAX_PAYLOAD:
                problems.append(f"{name!r}: {source} is larger than 256 MiB")
    if problems:
        raise SystemExit("build_package: refusing to build the package:\n  " + "\n  ".join(problems))

    with open(program_path, "rb") as f:
        program = f.read()
    records = []
    for (name, flag, _), source in zip(rows, sources):
        with open(source, "rb") as f:
            records.append(Record(name.encode("utf-8"), flag, f.read()))
    temporary = output_path + ".tmp"
    with open(temporary, "wb") as out:
        write_package(out, program, records)
    os.chmod(temporary, 0o755)
    os.replace(temporary, output_path)
    return records


def main(argv=None):
    parser = argparse.ArgumentParser(description="Append the installer package to VelmarraSetup.exe.")
    parser.add_argument("--program", required=True, help="the installer program without a package")
    parser.add_argument("--manifest", required=True, help="tab-separated records: name, flag, source")
    parser.add_argument("--output", required=True, help="the installer with its package")
    parser.add_argument("--root", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                        help="folder the sources are relative to (the repository)")
    parser.add_argument("--build-dir", default=None, help="folder that {build}/ stands for (default ROOT/build/win32)")
    args = parser.parse_args(argv)
    build_dir = args.build_dir or os.path.join(args.root, "build", "win32")
    records = build(args.program, args.manifest, args.output, args.root, build_dir)
    total = sum(len(r.data) for r in records)
    print(f"{args.output}: {len(records)} records, {total} payload bytes")


if __name__ == "__main__":
    sys.exit(main())
