#!/usr/bin/env python3
"""Paints the three pause-menu pictures with ImageMagick: gradients, glows and drawn silhouettes.

    python3 tools/assets/make_pictures.py [--out data/backgrounds]

Each picture is a 1920 by 1080 JPEG (16:9, so the menu shows it uncropped on a wide screen, and below
the 2048 pixels at which the plug-in would scale it). The menu darkens the left two thirds and the
bottom edge of the picture, so every scene keeps its bright part on the right. All shapes come from
the geometry below; the scattered details (buildings, windows, stars) come from fixed seeds, so a
rerun paints the same pictures.
"""

import argparse
import math
import pathlib
import random
import subprocess
import sys

from imagemagick import convert_tool

HERE = pathlib.Path(__file__).resolve().parent
W, H = 1920, 1080
QUALITY = 86


def pts(points):
    return " ".join(f"{x:.1f},{y:.1f}" for x, y in points)


class Mvg:
    """Collects MVG drawing commands for one layer, as groups: a style and the primitives drawn with it."""

    def __init__(self):
        self.groups = []

    def style(self, fill="none", stroke="none", width=0):
        self.groups.append([f"fill '{fill}'", f"stroke '{stroke}'", f"stroke-width {width}"])
        return self

    def add(self, primitive):
        self.groups[-1].append(primitive)

    def chunks(self, limit=60000):
        """The groups joined into -draw arguments of at most about limit characters each.

        Each argument is drawn on its own, so a group (its style with its primitives) is never split.
        """
        out, current = [], ""
        for group in self.groups:
            text = "\n".join(group) + "\n"
            if current and len(current) + len(text) > limit:
                out.append(current)
                current = ""
            current += text
        return out + ([current] if current else [])

    def polygon(self, points, fill):
        self.style(fill=fill)
        self.add(f"polygon {pts(points)}")

    def polyline(self, points, stroke, width):
        # Segment by segment: this ImageMagick strokes stray edges across an open polyline or path.
        self.style(stroke=stroke, width=width)
        self.add("stroke-linecap round")
        for (x0, y0), (x1, y1) in zip(points, points[1:]):
            self.add(f"line {x0:.1f},{y0:.1f} {x1:.1f},{y1:.1f}")

    def rect(self, x0, y0, x1, y1, fill):
        self.style(fill=fill)
        self.add(f"rectangle {x0:.1f},{y0:.1f} {x1:.1f},{y1:.1f}")

    def circle(self, cx, cy, r, fill):
        self.style(fill=fill)
        self.add(f"circle {cx:.1f},{cy:.1f} {cx + r:.1f},{cy:.1f}")

    def ellipse(self, cx, cy, rx, ry, fill):
        self.style(fill=fill)
        self.add(f"ellipse {cx:.1f},{cy:.1f} {rx:.1f},{ry:.1f} 0,360")

    def line(self, x0, y0, x1, y1, stroke, width):
        self.style(stroke=stroke, width=width)
        self.add(f"line {x0:.1f},{y0:.1f} {x1:.1f},{y1:.1f}")


# ---------------------------------------------------------------------------------------------------
# Shapes


def ridge(x0, x1, base, amplitude, waves, step=12):
    """A hill line: base minus a sum of sines (frequency, relative height, phase), closed down to the bottom."""
    points = [(x0, H)]
    x = x0
    while x <= x1 + step:
        y = base - amplitude * sum(a * (0.5 + 0.5 * math.sin(f * x / W * 2 * math.pi + p)) for f, a, p in waves)
        points.append((min(x, x1), y))
        x += step
    points.append((x1, H))
    return points


def palm(layer, base_x, base_y, height, lean, colour, rng, fronds=9):
    """A palm: a tapering curved trunk and a crown of arching fronds, each a spine with hanging leaflets."""
    top = (base_x + lean, base_y - height)
    control = (base_x + lean * 0.15, base_y - height * 0.55)
    left, right = [], []
    samples = 28
    for i in range(samples + 1):
        t = i / samples
        x = (1 - t) ** 2 * base_x + 2 * (1 - t) * t * control[0] + t * t * top[0]
        y = (1 - t) ** 2 * base_y + 2 * (1 - t) * t * control[1] + t * t * top[1]
        dx = 2 * (1 - t) * (control[0] - base_x) + 2 * t * (top[0] - control[0])
        dy = 2 * (1 - t) * (control[1] - base_y) + 2 * t * (top[1] - control[1])
        length = math.hypot(dx, dy)
        nx, ny = -dy / length, dx / length
        half = (height * 0.026) * (1 - t) + (height * 0.014) * t
        # Rings on the trunk: every other sample sticks out a little.
        half *= 1.08 if i % 2 else 1.0
        left.append((x + nx * half, y + ny * half))
        right.append((x - nx * half, y - ny * half))
    layer.polygon(left + right[::-1], colour)

    leaflet_width = max(height * 0.0055, 1.5)
    for k in range(fronds):
        # Fronds fan from a little below the right-hand horizontal, over the top, to the left.
        theta = math.radians(-25 + 230 * k / (fronds - 1) + rng.uniform(-7, 7))
        reach = height * 0.40 * rng.uniform(0.80, 1.05)
        sideways = abs(math.cos(theta))
        droop = reach * (0.25 + 0.45 * sideways) * rng.uniform(0.85, 1.15)
        d = (math.cos(theta), -math.sin(theta))
        steps = 34
        spine = []
        for i in range(steps + 1):
            s = i / steps
            spine.append((top[0] + d[0] * reach * s, top[1] + d[1] * reach * s + droop * s * s))
        # The spine as a tapering strip.
        upper, lower = [], []
        for i, (x, y) in enumerate(spine):
            j = min(i + 1, steps)
            tx, ty = spine[j][0] - spine[j - 1][0], spine[j][1] - spine[j - 1][1]
            tl = math.hypot(tx, ty) or 1.0
            nx, ny = -ty / tl, tx / tl
            half = height * 0.008 * (1 - i / steps) + 0.8
            upper.append((x + nx * half, y + ny * half))
            lower.append((x - nx * half, y - ny * half))
        layer.polygon(upper + lower[::-1], colour)
        layer.style(stroke=colour, width=f"{leaflet_width:.2f}")
        for i in range(2, steps):
            s = i / steps
            x, y = spine[i]
            tx, ty = spine[i + 1][0] - spine[i - 1][0], spine[i + 1][1] - spine[i - 1][1]
            tl = math.hypot(tx, ty)
            tx, ty = tx / tl, ty / tl
            size = height * 0.085 * math.sin(math.pi * s) ** 0.6 * rng.uniform(0.85, 1.0)
            for side in (-1, 1):
                a = math.radians(50) * side
                lx = tx * math.cos(a) - ty * math.sin(a)
                ly = tx * math.sin(a) + ty * math.cos(a) + 0.9
                ll = math.hypot(lx, ly)
                layer.add(f"line {x:.1f},{y:.1f} {x + lx / ll * size:.1f},{y + ly / ll * size:.1f}")
    for dx, dy in ((-8, 10), (6, 12), (0, 18)):
        layer.circle(top[0] + dx * height / 400, top[1] + dy * height / 400, height * 0.016, colour)


def skyline(layer, lights, x0, x1, base, tallest, colour, window_colours, rng, lit=0.12, peak=0.6):
    """A row of towers standing on base, tallest near the fraction peak of the row, with lit windows."""
    x = x0
    while x < x1:
        width = rng.uniform(38, 115)
        position = (x - x0) / max(x1 - x0, 1)
        profile = 0.30 + 0.70 * math.exp(-((position - peak) / 0.28) ** 2)
        height = tallest * profile * rng.uniform(0.45, 1.0)
        top = base - height
        layer.rect(x, top, x + width, base + 2, colour)
        if rng.random() < 0.35:
            # A setback storey on top.
            inset = width * rng.uniform(0.15, 0.3)
            step = rng.uniform(18, 50)
            layer.rect(x + inset, top - step, x + width - inset, top + 1, colour)
            top -= step
            if rng.random() < 0.5:
                mast = x + width / 2
                layer.line(mast, top, mast, top - rng.uniform(20, 60), colour, 3)
                lights.circle(mast, top - 60, 2.5, "#ff5a4a")
        # Windows in a grid, a few of them lit.
        for wy in range(int(base - 14), int(top + 16), -14):
            for wx in range(int(x + 6), int(x + width - 8), 11):
                if rng.random() < lit:
                    lights.rect(wx, wy, wx + 5, wy + 7, rng.choice(window_colours))
        x += width + rng.uniform(-10, 8)


def cactus(layer, x, base, height, colour, arms):
    """A saguaro: a round-topped trunk with upturned arms given as (side, height fraction, length fraction)."""
    w = height * 0.13
    layer.style(fill=colour)
    layer.add(f"roundrectangle {x - w / 2:.1f},{base - height:.1f} {x + w / 2:.1f},{base + 2:.1f} "
                       f"{w / 2:.1f},{w / 2:.1f}")
    for side, at, length in arms:
        aw = w * 0.75
        y = base - height * at
        reach = w * 1.6
        elbow_x = x + side * reach
        layer.add(f"roundrectangle {min(x, elbow_x) - aw / 2:.1f},{y - aw / 2:.1f} "
                           f"{max(x, elbow_x) + aw / 2:.1f},{y + aw / 2:.1f} {aw / 2:.1f},{aw / 2:.1f}")
        layer.add(f"roundrectangle {elbow_x - aw / 2:.1f},{y - height * length:.1f} "
                           f"{elbow_x + aw / 2:.1f},{y + aw / 2:.1f} {aw / 2:.1f},{aw / 2:.1f}")


# ---------------------------------------------------------------------------------------------------
# Scenes. Each returns a list of layers:
#   ("gradient", y0, y1, [colours top to bottom])  painted over what is there
#   ("over", Mvg, blur)                              drawn shapes
#   ("screen", Mvg, blur)                            light added with the Screen blend


def sunset_boulevard():
    """Sunset over a coastal city: a low sun behind towers, the sea below, palms on the promenade."""
    rng = random.Random(8)
    horizon = 0.70 * H
    layers = [("gradient", 0, horizon, ["#1a0f3a", "#4c1d63", "#b33a63", "#f0714e", "#fbb45c"])]

    sun_x, sun_y = 0.66 * W, horizon - 140
    glow = Mvg()
    glow.circle(sun_x, sun_y + 40, 440, "#a8402f")
    glow.circle(sun_x, sun_y + 20, 250, "#ff9a4a")
    layers.append(("screen", glow, 40))
    sun = Mvg()
    sun.circle(sun_x, sun_y, 150, "#ffe3a0")
    layers.append(("screen", sun, 1.5))
    # Long thin clouds, each a few overlapping streaks.
    clouds = Mvg()
    for y, x0, x1 in ((sun_y - 60, 0.50, 0.96), (sun_y + 30, 0.58, 1.02), (sun_y - 230, 0.36, 0.78),
                      (sun_y + 95, 0.62, 0.88), (sun_y - 330, 0.70, 1.05)):
        for _ in range(4):
            cx = rng.uniform(x0, x1) * W
            clouds.ellipse(cx, y + rng.uniform(-8, 8), rng.uniform(0.08, 0.18) * W, rng.uniform(5, 11), "#7a2b55")
    layers.append(("over", clouds, 4))

    layers.append(("gradient", horizon, 0.90 * H, ["#5a2450", "#2a1236", "#140a20"]))
    shine = Mvg()
    for i in range(26):
        y = horizon + 6 + i * 7.5
        half = 150 * (1 - i / 30) * rng.uniform(0.55, 1.0)
        shift = rng.uniform(-25, 25)
        shine.rect(sun_x + shift - half, y, sun_x + shift + half, y + 2.5, "#ffb868")
    layers.append(("screen", shine, 1.2))

    city = Mvg()
    lights = Mvg()
    skyline(city, lights, 0.28 * W, 1.02 * W, horizon + 2, 360, "#1d0c24", ["#ffcf7a", "#ffe9b0", "#ff9f5a"],
            rng, lit=0.10, peak=0.30)
    layers += [("over", city, 0), ("screen", lights, 0.6)]

    front = Mvg()
    front.rect(0, 0.90 * H, W, H, "#0c0610")
    front.polygon([(0, 0.905 * H), (W, 0.885 * H), (W, 0.905 * H), (0, 0.925 * H)], "#0c0610")
    # A railing along the promenade.
    for x in range(0, W + 40, 40):
        front.line(x, 0.872 * H, x, 0.905 * H, "#0c0610", 4)
    front.line(0, 0.874 * H, W, 0.866 * H, "#0c0610", 5)
    palm(front, 0.88 * W, 0.93 * H, 700, 60, "#0c0610", rng, fronds=11)
    palm(front, 0.99 * W, 0.95 * H, 560, -40, "#0c0610", rng)
    palm(front, 0.45 * W, 0.93 * H, 430, 70, "#0c0610", rng)
    layers.append(("over", front, 0.8))
    return layers


def bay_at_night():
    """A bay at night: a suspension bridge under a moon, hills and a lit city on the water."""
    rng = random.Random(9)
    horizon = 0.64 * H
    layers = [("gradient", 0, horizon, ["#03061a", "#0b1638", "#1d3366", "#41588a"])]

    stars = Mvg()
    for _ in range(260):
        x, y = rng.uniform(0, W), rng.uniform(0, horizon * 0.75)
        stars.circle(x, y, rng.choice((0.7, 0.9, 1.1, 1.5)), rng.choice(("#ffffff", "#cfe0ff", "#fff1cf")))
    layers.append(("screen", stars, 0))
    moon_glow = Mvg()
    moon_glow.circle(0.80 * W, 0.17 * H, 190, "#33476f")
    layers.append(("screen", moon_glow, 45))
    moon = Mvg()
    moon.circle(0.80 * W, 0.17 * H, 62, "#f4f1de")
    layers.append(("screen", moon, 1.2))
    # Its darker seas.
    seas = Mvg()
    for dx, dy, r in ((-18, -14, 16), (10, -20, 12), (14, 8, 18), (-10, 22, 10)):
        seas.circle(0.80 * W + dx, 0.17 * H + dy, r, "#e0dcc6")
    layers.append(("over", seas, 3))

    far = Mvg()
    far.polygon(ridge(-20, W + 20, horizon + 4, 150, [(1.3, 0.6, 0.4), (3.1, 0.3, 1.9), (7.0, 0.1, 0.2)]),
                "#1a2746")
    layers.append(("over", far, 1.0))
    city = Mvg()
    lights = Mvg()
    skyline(city, lights, 0.02 * W, 0.40 * W, horizon + 2, 200, "#101a33", ["#ffd88a", "#fff3c9", "#9fd0ff"],
            rng, lit=0.2, peak=0.5)
    layers += [("over", city, 0.6), ("screen", lights, 0.5)]

    layers.append(("gradient", horizon, H, ["#13234a", "#08122a", "#02050e"]))
    # The bridge: two towers, the main cable hanging between them and down to the shore on each side.
    deck = horizon + 40
    towers = (0.50 * W, 0.88 * W)
    tower_top = 0.26 * H
    bridge = Mvg()
    glints = Mvg()
    colour = "#3a1b1f"
    bridge.rect(0.30 * W, deck, W + 10, deck + 14, colour)
    for tx in towers:
        for dx in (-26, 16):
            bridge.rect(tx + dx, tower_top, tx + dx + 12, deck + 120, colour)
        for y in (tower_top + 10, tower_top + 110, tower_top + 230, deck - 30):
            bridge.rect(tx - 26, y, tx + 28, y + 12, colour)
        glints.circle(tx - 20, tower_top - 6, 4, "#ff4a3a")
        glints.circle(tx + 22, tower_top - 6, 4, "#ff4a3a")

    def cable(xa, ya, xb, yb, sag):
        return [(xa + (xb - xa) * i / 60, ya + (yb - ya) * i / 60 + sag * 4 * (i / 60) * (1 - i / 60))
                for i in range(61)]

    main = cable(towers[0], tower_top + 4, towers[1], tower_top + 4, deck - tower_top - 18)
    side_left = cable(0.30 * W, deck - 4, towers[0], tower_top + 4, 40)
    side_right = cable(towers[1], tower_top + 4, W + 200, deck - 4, 40)
    for line in (main, side_left, side_right):
        bridge.polyline(line, colour, 5)
        for x, y in line[2:-2:2]:
            bridge.line(x, y, x, deck, colour, 1.6)
    for i in range(60):
        x = 0.30 * W + i * (0.70 * W / 60)
        glints.circle(x, deck + 4, 2.2, "#ffd27a")
    layers += [("over", bridge, 0.6), ("screen", glints, 0.8)]

    # Reflections of the lights on the water.
    reflections = Mvg()
    for i in range(70):
        x = rng.uniform(0.0, 1.0) * W
        y = horizon + rng.uniform(60, 300)
        reflections.rect(x, y, x + rng.uniform(20, 70), y + 2, rng.choice(("#3a4a70", "#6a5a3a", "#2e4266")))
    for tx in towers:
        reflections.rect(tx - 30, deck + 130, tx + 30, deck + 138, "#4a2020")
    layers.append(("screen", reflections, 2.0))
    # A headland on the left: its ridge slopes down to the water under the end of the bridge, and its
    # shore runs back towards the viewer.
    near = Mvg()
    headland = [(x, y + (horizon + 120 - y) * min(max((x - 0.22 * W) / (0.18 * W), 0.0), 1.0) ** 1.5)
                for x, y in ridge(-20, 0.40 * W, horizon + 20, 60, [(2.0, 0.7, 2.6), (5.0, 0.3, 0.7)])[1:-1]]
    headland += [(0.36 * W, horizon + 200), (0.31 * W, H)]
    near.polygon([(-20, H)] + headland, "#070c1c")
    layers.append(("over", near, 0.8))
    return layers


def desert_dusk():
    """Dusk in the desert: mesas against an orange sky, a road to a glowing city, saguaros at the roadside."""
    rng = random.Random(10)
    horizon = 0.68 * H
    layers = [("gradient", 0, horizon, ["#24154a", "#6c2f6e", "#d0555d", "#f59a4e", "#ffd387"])]
    stars = Mvg()
    for _ in range(90):
        stars.circle(rng.uniform(0, W), rng.uniform(0, 0.25 * H), rng.choice((0.7, 1.0, 1.3)), "#fff4e0")
    layers.append(("screen", stars, 0))

    mesas = Mvg()
    mesas.polygon([(0.35 * W, horizon + 2), (0.40 * W, horizon - 120), (0.43 * W, horizon - 140),
                   (0.58 * W, horizon - 138), (0.61 * W, horizon - 110), (0.66 * W, horizon + 2)], "#7a3457")
    mesas.polygon([(0.86 * W, horizon + 2), (0.89 * W, horizon - 190), (0.92 * W, horizon - 205),
                   (1.02 * W, horizon - 200), (1.02 * W, horizon + 2)], "#6a2c4f")
    mesas.polygon(ridge(-20, W + 20, horizon + 4, 40, [(2.5, 0.6, 1.0), (6.0, 0.4, 2.2)]), "#4d2141")
    layers.append(("over", mesas, 1.2))

    # The city on the horizon, far away: a glow and a band of small lights.
    vx = 0.74 * W
    glow = Mvg()
    glow.ellipse(vx, horizon - 10, 220, 60, "#ff7fb0")
    glow.ellipse(vx, horizon - 5, 120, 26, "#ffd0e0")
    layers.append(("screen", glow, 25))
    city = Mvg()
    lights = Mvg()
    skyline(city, lights, vx - 150, vx + 150, horizon + 2, 70, "#3a1836",
            ["#ff6ad5", "#6af0ff", "#ffe46a", "#ffffff"], rng, lit=0.45, peak=0.5)
    layers += [("over", city, 0.5), ("screen", lights, 0.4)]

    layers.append(("gradient", horizon, H, ["#5a2a3a", "#2a1420", "#120910"]))
    road = Mvg()
    road.polygon([(vx - 6, horizon), (vx + 6, horizon), (0.98 * W, H), (0.30 * W, H)], "#1b1016")
    for i in range(12):
        t0 = (i / 12) ** 1.8
        t1 = ((i + 0.5) / 12) ** 1.8
        y0, y1 = horizon + (H - horizon) * t0, horizon + (H - horizon) * t1
        x0 = vx + (0.64 * W - vx) * t0
        x1 = vx + (0.64 * W - vx) * t1
        half0, half1 = 1 + 10 * t0, 1 + 10 * t1
        road.polygon([(x0 - half0, y0), (x0 + half0, y0), (x1 + half1, y1), (x1 - half1, y1)], "#c9a040")
    layers.append(("over", road, 0.8))

    plants = Mvg()
    cactus(plants, 0.93 * W, 0.97 * H, 420, "#0d070b", [(-1, 0.55, 0.22), (1, 0.68, 0.20)])
    cactus(plants, 0.22 * W, 0.90 * H, 180, "#140a10", [(1, 0.5, 0.2)])
    cactus(plants, 0.52 * W, 0.80 * H, 90, "#1e0f18", [(-1, 0.55, 0.22), (1, 0.45, 0.18)])
    # Low scrub: clumps of overlapping round leaves.
    for x, y, r in ((0.84 * W, 0.975 * H, 34), (0.40 * W, 0.93 * H, 20), (0.08 * W, 0.985 * H, 44),
                    (0.60 * W, 0.86 * H, 12)):
        for _ in range(9):
            plants.circle(x + rng.uniform(-1.6, 1.6) * r, y - rng.uniform(0, 0.9) * r, r * rng.uniform(0.4, 0.7),
                          "#0d070b")
    layers.append(("over", plants, 0.8))
    return layers


SCENES = {
    "gtasanandreas8.jpg": sunset_boulevard,
    "gtasanandreas9.jpg": bay_at_night,
    "gtasanandreas10.jpg": desert_dusk,
}


def gradient_args(height, colours):
    """A vertical gradient of W by height through the colours, as convert arguments (one image)."""
    pieces = len(colours) - 1
    args = ["("]
    done = 0
    for i in range(pieces):
        piece = round(height * (i + 1) / pieces) - done
        done += piece
        args += ["(", "-size", f"{W}x{piece}", f"gradient:{colours[i]}-{colours[i + 1]}", ")"]
    return args + ["-append", ")"]


def render(layers, out):
    args = [convert_tool(), "-size", f"{W}x{H}", "xc:black"]
    for layer in layers:
        kind = layer[0]
        if kind == "gradient":
            _, y0, y1, colours = layer
            top, bottom = round(y0), round(y1)
            args += gradient_args(bottom - top, colours) + ["-geometry", f"+0+{top}", "-compose", "Over",
                                                              "-composite"]
            continue
        _, mvg, blur = layer
        background = "xc:none" if kind == "over" else "xc:black"
        sub = ["(", "-size", f"{W}x{H}", background]
        for chunk in mvg.chunks():
            sub += ["-draw", chunk]
        if blur >= 8:
            # Wide glows are blurred at a quarter of the size: the same look, far faster.
            sub += ["-resize", "25%", "-blur", f"0x{blur / 4:.2f}", "-resize", f"{W}x{H}!"]
        elif blur > 0:
            sub += ["-blur", f"0x{blur}"]
        sub += [")"]
        args += sub + ["-compose", "Over" if kind == "over" else "Screen", "-composite"]
    args += ["-strip", "-interlace", "none", "-sampling-factor", "2x2", "-quality", str(QUALITY), f"JPEG:{out}"]
    subprocess.run(args, check=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=str(HERE.parent.parent / "data" / "backgrounds"))
    args = parser.parse_args()
    out = pathlib.Path(args.out)
    out.mkdir(parents=True, exist_ok=True)
    for name, scene in SCENES.items():
        render(scene(), out / name)
    print(f"{len(SCENES)} pictures in {out}")


if __name__ == "__main__":
    main()
