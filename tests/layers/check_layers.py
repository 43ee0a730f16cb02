#!/usr/bin/env python3
"""The plug-in's layers call downward only.

Layers, top to bottom: runtime, interface, social, media, population, host, core, platform. Two
checks: no source file of a layer includes a header of a layer above it, and (given the build
folder) no layer's static library needs a symbol that only a library above it defines.

Usage: check_layers.py <source folder> [<build folder>]
"""
import pathlib
import re
import subprocess
import sys

LAYERS = ["platform", "core", "host", "population", "media", "social", "interface", "runtime"]
RANK = {name: i for i, name in enumerate(LAYERS)}
INCLUDE = re.compile(r'^\s*#\s*include\s+"plugin/([a-z]+)/')


def upward_includes(source):
    problems = []
    for path in sorted((source / "plugin").rglob("*")):
        if path.suffix not in (".h", ".cpp", ".S") or not path.is_file():
            continue
        layer = path.relative_to(source / "plugin").parts[0]
        if layer not in RANK:
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
            m = INCLUDE.match(line)
            if m and m.group(1) in RANK and RANK[m.group(1)] > RANK[layer]:
                problems.append(f"{path.relative_to(source)}:{number}: {layer} includes {m.group(1)}")
            if re.match(r'^\s*#\s*include\s+"tests/', line):
                problems.append(f"{path.relative_to(source)}:{number}: plug-in code includes a test header")
    return problems


def symbols(archive):
    out = subprocess.run(["nm", "--format=posix", str(archive)], check=True, capture_output=True, text=True).stdout
    defined, undefined = set(), set()
    for line in out.splitlines():
        parts = line.split()
        if len(parts) < 2 or line.endswith(":"):
            continue
        name, kind = parts[0], parts[1]
        if kind == "U":
            undefined.add(name)
        elif kind not in ("w", "v", "V"):
            defined.add(name)
    return defined, undefined


def demangle(name):
    try:
        return subprocess.run(["c++filt", name], check=True, capture_output=True, text=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return name


def upward_links(build):
    archives = {}
    for layer in LAYERS:
        found = list(build.rglob(f"libvelmarra_{layer}.a"))
        if not found:
            return [f"no libvelmarra_{layer}.a below {build}"]
        archives[layer] = symbols(found[0])
    problems = []
    for layer in LAYERS:
        below = set()
        for other in LAYERS[: RANK[layer] + 1]:
            below |= archives[other][0]
        for other in LAYERS[RANK[layer] + 1:]:
            for name in sorted((archives[layer][1] - below) & archives[other][0]):
                problems.append(f"libvelmarra_{layer}.a needs {demangle(name)}, defined in the {other} layer above it")
    return problems


def main():
    source = pathlib.Path(sys.argv[1])
    problems = upward_includes(source)
    if len(sys.argv) > 2:
        problems += upward_links(pathlib.Path(sys.argv[2]))
    for p in problems:
        print(p)
    if problems:
        print("Layers, top to bottom: " + ", ".join(reversed(LAYERS)) + "; includes and links run downward only.")
        return 1
    print("layers: every include and every link runs downward")
    return 0


if __name__ == "__main__":
    sys.exit(main())
