#!/usr/bin/env python3
"""Pads an executable with zero bytes after its last section to exactly the given size, the size of
gta_sa.exe 1.0 US, which is all the installer looks at. Fails when the file is already larger.

Usage: pad_image.py FILE SIZE
"""
import os
import sys


def main():
    path, size = sys.argv[1], int(sys.argv[2])
    have = os.path.getsize(path)
    if have > size:
        sys.exit(f"{path}: {have} bytes, more than {size}")
    with open(path, "ab") as f:
        f.write(bytes(size - have))


if __name__ == "__main__":
    main()
