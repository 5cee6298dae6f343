#!/usr/bin/env python3
"""Writes the home tab control's vector animations (Lottie JSON) into resources/animations/:
"Tab 1.json" (the theme showcase: a sparkle) and "Tab 2.json" (the library: gallery tiles), light, and
"Tab 1Dark.json", "Tab 2Dark.json" for the dark appearance.

Each animation runs 60 frames at 60 fps. The first half (progress 0 -> 0.5) is "chosen": the icon swells,
settles and turns from the idle grey to the brand purple; the second half (0.5 -> 1) is "left": it dips
slightly and returns to grey. The colours are the palette's Gray_50 and Purple of each appearance.

Run from the repository root: python3 tools/animations/make_tab_animations.py
"""
import json
import os

PALETTE = {
    "light": {"idle": "#8C8C98", "chosen": "#7B4DFF"},
    "dark": {"idle": "#9A9AA5", "chosen": "#8F68FF"},
}


def rgba(hex_colour):
    h = hex_colour.lstrip("#")
    return [round(int(h[i:i + 2], 16) / 255, 4) for i in (0, 2, 4)] + [1]


def keyframes(values):
    """[(frame, value list)] -> animated property with eased segments (ease in and out, one easing per
    dimension of the value, as the player expects; the last keyframe only ends the previous segment)."""
    frames = []
    for index, (frame, value) in enumerate(values):
        keyframe = {"t": frame, "s": value}
        if index + 1 < len(values):
            n = len(value)
            keyframe["o"] = {"x": [0.42] * n, "y": [0] * n}
            keyframe["i"] = {"x": [0.58] * n, "y": [1] * n}
        frames.append(keyframe)
    return {"a": 1, "k": frames}


def path(points, closed=True):
    """A path through points given as (x, y, in-tangent, out-tangent) relative tangents."""
    return {"ty": "sh", "ks": {"a": 0, "k": {
        "c": closed,
        "v": [[p[0], p[1]] for p in points],
        "i": [list(p[2]) for p in points],
        "o": [list(p[3]) for p in points],
    }}}


def sparkle(cx, cy, r):
    k = r * 0.45  # how far the curved sides bow in
    return path([
        (cx, cy - r, (0, 0), (0, k)),
        (cx + r, cy, (-k, 0), (-k, 0)),
        (cx, cy + r, (0, -k), (0, -k)),
        (cx - r, cy, (k, 0), (k, 0)),
    ])


def rect(x, y, w, h, r):
    return {"ty": "rc", "d": 1, "p": {"a": 0, "k": [x + w / 2, y + h / 2]}, "s": {"a": 0, "k": [w, h]},
            "r": {"a": 0, "k": r}}


def transform():
    return {"ty": "tr", "p": {"a": 0, "k": [0, 0]}, "a": {"a": 0, "k": [0, 0]}, "s": {"a": 0, "k": [100, 100]},
            "r": {"a": 0, "k": 0}, "o": {"a": 0, "k": 100}, "sk": {"a": 0, "k": 0}, "sa": {"a": 0, "k": 0}}


def animation(name, shapes, colours):
    idle, chosen = rgba(colours["idle"]), rgba(colours["chosen"])
    fill = {"ty": "fl", "c": keyframes([(0, idle), (18, chosen), (30, chosen), (48, idle), (60, idle)]),
            "o": {"a": 0, "k": 100}, "r": 1}
    scale = keyframes([(0, [100, 100, 100]), (12, [116, 116, 100]), (30, [100, 100, 100]),
                       (42, [92, 92, 100]), (60, [100, 100, 100])])
    layer = {
        "ddd": 0, "ind": 1, "ty": 4, "nm": "icon", "sr": 1, "ao": 0, "ip": 0, "op": 60, "st": 0, "bm": 0,
        "ks": {"o": {"a": 0, "k": 100}, "r": {"a": 0, "k": 0}, "p": {"a": 0, "k": [50, 50, 0]},
               "a": {"a": 0, "k": [50, 50, 0]}, "s": scale},
        "shapes": [{"ty": "gr", "nm": "glyph", "it": shapes + [fill, transform()]}],
    }
    return {"v": "5.7.4", "fr": 60, "ip": 0, "op": 60, "w": 100, "h": 100, "nm": name, "ddd": 0,
            "assets": [], "layers": [layer]}


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources", "animations")
    os.makedirs(root, exist_ok=True)
    glyphs = {
        "Tab 1": [sparkle(44, 56, 34), sparkle(78, 22, 14)],
        "Tab 2": [rect(10, 10, 37, 46, 8), rect(10, 64, 37, 26, 8), rect(53, 10, 37, 26, 8),
                  rect(53, 44, 37, 46, 8)],
    }
    for name, shapes in glyphs.items():
        for appearance, suffix in (("light", ""), ("dark", "Dark")):
            document = animation(name + suffix, shapes, PALETTE[appearance])
            with open(os.path.join(root, name + suffix + ".json"), "w") as out:
                json.dump(document, out, separators=(",", ":"))
                out.write("\n")


if __name__ == "__main__":
    main()
