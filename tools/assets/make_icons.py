#!/usr/bin/env python3
"""Draws the three radar and phone icons with ImageMagick primitives.

    python3 tools/assets/make_icons.py [--out data/assets]

The plug-in decodes every icon into a 128 by 128 buffer and draws it over a radar blip a few dozen
pixels wide, so the icons are 128 by 128 RGBA PNGs: a bold shape with a dark outline on a transparent
background, readable when shrunk to the size of a blip. No font is used; the question mark is drawn
from a stroked curve and a dot.
"""

import argparse
import pathlib
import subprocess
import sys

from imagemagick import convert_tool

HERE = pathlib.Path(__file__).resolve().parent
SIZE = 128
OUTLINE = "#2a0b10"

# A heart filling the canvas, point at the bottom; the outline stroke stays 4 px inside the edge.
HEART = ("M 64,116 C 30,90 8,70 8,42 C 8,22 22,10 38,10 C 50,10 59,17 64,28 "
         "C 69,17 78,10 90,10 C 106,10 120,22 120,42 C 120,70 98,90 64,116 Z")
# A shine on the upper left lobe so the heart does not read as a flat blot.
SHINE = "M 22,44 C 22,30 30,22 40,22 C 34,26 30,34 30,44 Z"


def layer_args(layers):
    args = []
    for fill, stroke, width, primitive in layers:
        args += ["-fill", fill, "-stroke", stroke, "-strokewidth", str(width),
                 "-draw", f"stroke-linecap round stroke-linejoin round {primitive}"]
    return args


def draw(out, layers, clipped=(), clip=None, over=()):
    """Draws layers on a transparent canvas, then the clipped layers cut to the clip shape, then the over layers.

    A layer is (fill, stroke, stroke width, MVG primitive).
    """
    canvas = ["-size", f"{SIZE}x{SIZE}", "xc:none"]
    args = [convert_tool(), *canvas, *layer_args(layers)]
    if clipped:
        mask = ["(", *canvas, "-fill", "white", "-stroke", "none", "-draw", clip, ")"]
        args += ["(", *canvas, *layer_args(clipped), *mask, "-compose", "DstIn", "-composite", ")",
                 "-compose", "Over", "-composite"]
    args += layer_args(over)
    args += ["-strip", "-define", "png:exclude-chunk=date,time,tIME", "-define", "png:compression-level=9",
             f"PNG32:{out}"]
    subprocess.run(args, check=True)


def heart_layers(fill, shade):
    return [
        (fill, OUTLINE, 8, f"path '{HEART}'"),
        # A darker lower half gives the heart some body.
        (shade, "none", 0, "path 'M 64,108 C 36,86 18,70 14,52 C 40,70 88,70 114,52 C 110,70 92,86 64,108 Z'"),
        ("#ffffffb0", "none", 0, f"path '{SHINE}'"),
    ]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=str(HERE.parent.parent / "data" / "assets"))
    args = parser.parse_args()
    out = pathlib.Path(args.out)
    out.mkdir(parents=True, exist_ok=True)

    # Partner: a full red heart.
    draw(out / "heart.png", heart_layers("#e8203a", "#b3122a"))

    # Interested: a pink heart with a white question mark, outlined dark so it reads on the pink.
    hook = "path 'M 47,50 C 47,32 81,32 81,50 C 81,62 64,63 64,76 L 64,79'"
    dot = "circle 64,96 64,103"
    draw(out / "heartandqmark.png", heart_layers("#f0609a", "#c83d77") + [
        ("none", OUTLINE, 21, hook),
        ("none", "#ffffff", 12, hook),
        ("#ffffff", OUTLINE, 5, dot),
    ])

    # Meeting: two people, dark and brown on an amber badge, their bodies cut off by its rim; the one in front is
    # ringed in amber to part them.
    draw(out / "meeting.png", [("#f3a531", "none", 0, "circle 64,64 64,6")],
         clipped=[
             ("#8c4a12", "none", 0, "circle 84,42 84,29"),
             ("#8c4a12", "none", 0, "path 'M 60,128 L 60,90 C 60,70 70,61 84,61 C 98,61 110,70 110,90 L 110,128 Z'"),
             (OUTLINE, "#f3a531", 5, "circle 50,48 50,32"),
             (OUTLINE, "#f3a531", 5, "path 'M 18,128 L 18,98 C 18,78 32,68 50,68 C 68,68 82,78 82,98 L 82,128 Z'"),
         ],
         clip="circle 64,64 64,6",
         over=[("none", OUTLINE, 8, "circle 64,64 64,6")])
    print(f"3 icons in {out}")


if __name__ == "__main__":
    main()
