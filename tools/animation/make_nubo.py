#!/usr/bin/env python3
"""Writes the progress screen's mascot animations, resources/animations/Nubo_Loading.json and
Nubo_LoadingDark.json: Nubo, a small cloud in the brand's purple, floats up and down, blinks, and three dots
pulse below it one after another. Two seconds at 60 frames a second, the last frame equal to the first so the
loop has no seam. Plain Lottie shape layers (groups of ellipses, rectangles, paths, fills and strokes) so any
player reads them.

Usage: tools/animation/make_nubo.py [OUT_DIR]   (default: resources/animations of the repository)
"""
import json
import os
import sys

FPS = 60
FRAMES = 120  # one loop: 2 s
SIZE = 200

EASE_OUT = {"x": [0.42], "y": [0.0]}
EASE_IN = {"x": [0.58], "y": [1.0]}

PALETTES = {
    # Colours from resources/colors/colors.json ("Purple", "Pink", "Highlight", "Sub_Yellow"), light and dark.
    "Nubo_Loading": {
        "body": "#7B4DFF", "belly": "#B49CFF", "cheek": "#FF6FB5", "face": "#FFFFFF", "pupil": "#121217",
        "shadow": ("#000000", 12), "dots": ["#7B4DFF", "#FF6FB5", "#FFC53D"],
    },
    "Nubo_LoadingDark": {
        "body": "#8F68FF", "belly": "#C7B5FF", "cheek": "#FF85C2", "face": "#FFFFFF", "pupil": "#0F0F14",
        "shadow": ("#FFFFFF", 14), "dots": ["#8F68FF", "#FF85C2", "#FFD466"],
    },
}


def rgb(hex_colour):
    h = hex_colour.lstrip("#")
    return [round(int(h[i:i + 2], 16) / 255, 4) for i in (0, 2, 4)] + [1]


def static(value):
    return {"a": 0, "k": value}


def animated(keys):
    """keys: list of (frame, value); eased in and out between each pair, the last one holds."""
    frames = []
    for index, (t, value) in enumerate(keys):
        key = {"t": t, "s": value if isinstance(value, list) else [value]}
        if index + 1 < len(keys):
            following = keys[index + 1][1]
            key["e"] = following if isinstance(following, list) else [following]
            key["i"] = {"x": [0.58], "y": [1.0]}
            key["o"] = {"x": [0.42], "y": [0.0]}
        frames.append(key)
    return {"a": 1, "k": frames}


def transform(position=(0, 0), anchor=(0, 0), scale=None, opacity=100, rotation=0):
    return {
        "ty": "tr",
        "p": position if isinstance(position, dict) else static(list(position)),
        "a": static(list(anchor)),
        "s": scale if isinstance(scale, dict) else static(scale or [100, 100]),
        "r": static(rotation),
        "o": opacity if isinstance(opacity, dict) else static(opacity),
        "sk": static(0),
        "sa": static(0),
    }


def ellipse(cx, cy, w, h):
    return {"ty": "el", "d": 1, "p": static([cx, cy]), "s": static([w, h])}


def rect(cx, cy, w, h, r):
    return {"ty": "rc", "d": 1, "p": static([cx, cy]), "s": static([w, h]), "r": static(r)}


def fill(colour, opacity=100):
    return {"ty": "fl", "c": static(rgb(colour)), "o": static(opacity), "r": 1}


def stroke(colour, width):
    return {"ty": "st", "c": static(rgb(colour)), "o": static(100), "w": static(width), "lc": 2, "lj": 2}


def path(points, in_tangents, out_tangents, closed=False):
    return {"ty": "sh", "d": 1, "ks": static({"c": closed, "v": points, "i": in_tangents, "o": out_tangents})}


def group(name, items, tr=None):
    return {"ty": "gr", "nm": name, "it": items + [tr or transform()]}


def layer(index, name, shapes, tr):
    return {
        "ddd": 0, "ind": index, "ty": 4, "nm": name, "sr": 1, "ks": tr, "ao": 0, "shapes": shapes,
        "ip": 0, "op": FRAMES, "st": 0, "bm": 0,
    }


def layer_transform(position=(0, 0), scale=None, opacity=100):
    tr = transform(position, (0, 0), scale, opacity)
    del tr["ty"], tr["sk"], tr["sa"]
    return tr


def build(name, p):
    bob = animated([(0, [100, 104]), (30, [100, 92]), (60, [100, 104]), (90, [100, 92]), (120, [100, 104])])
    # The shadow shrinks and fades while Nubo is up.
    shadow_scale = animated([(0, [100, 100]), (30, [78, 78]), (60, [100, 100]), (90, [78, 78]),
                             (120, [100, 100])])
    shadow_colour, shadow_opacity = p["shadow"]
    shadow = layer(4, "shadow", [group("shadow", [ellipse(0, 0, 84, 14), fill(shadow_colour, shadow_opacity)])],
                   layer_transform(position=(100, 158), scale=shadow_scale))

    cloud = group("cloud", [
        ellipse(-30, 6, 56, 52), ellipse(30, 6, 56, 52), ellipse(-4, -14, 68, 66),
        rect(0, 18, 116, 40, 20), fill(p["body"]),
    ])
    belly = group("belly", [ellipse(-20, -30, 20, 12), fill(p["belly"], 90)])
    cheeks = group("cheeks", [ellipse(-30, 16, 14, 8), ellipse(30, 16, 14, 8), fill(p["cheek"], 85)])
    blink = animated([(0, [100, 100]), (76, [100, 100]), (80, [100, 10]), (84, [100, 100]), (120, [100, 100])])
    eye_left = group("eye left", [ellipse(0, 0, 16, 18), fill(p["face"]),
                                  ], transform(position=(-18, 2), scale=blink))
    eye_right = group("eye right", [ellipse(0, 0, 16, 18), fill(p["face"])],
                      transform(position=(18, 2), scale=blink))
    pupils = group("pupils", [
        group("pupil left", [ellipse(0, 0, 8, 9), fill(p["pupil"])], transform(position=(-16, 3), scale=blink)),
        group("pupil right", [ellipse(0, 0, 8, 9), fill(p["pupil"])], transform(position=(20, 3), scale=blink)),
    ])
    smile = group("smile", [
        path([[-7, 0], [7, 0]], [[0, 0], [-4, 6]], [[4, 6], [0, 0]]), stroke(p["face"], 3),
    ], transform(position=(0, 18)))
    body = layer(3, "nubo", [pupils, eye_left, eye_right, smile, cheeks, belly, cloud],
                 {**layer_transform(position=(100, 96)),
                  "p": animated([(0, [100, 98]), (30, [100, 86]), (60, [100, 98]), (90, [100, 86]),
                                 (120, [100, 98])]),
                  "s": bob})

    dots = []
    for i, colour in enumerate(p["dots"]):
        start = i * 14
        pulse = animated([(0, [70, 70])] + ([(start, [70, 70])] if start else []) +
                         [(start + 14, [120, 120]), (start + 28, [70, 70]), (120, [70, 70])])
        dots.append(group(f"dot {i + 1}", [ellipse(0, 0, 12, 12), fill(colour)],
                          transform(position=(-22 + 22 * i, 0), scale=pulse)))
    dots_layer = layer(2, "dots", dots, layer_transform(position=(100, 184)))

    return {
        "v": "5.7.4", "fr": FPS, "ip": 0, "op": FRAMES, "w": SIZE, "h": SIZE, "nm": name, "ddd": 0,
        "assets": [], "layers": [dots_layer, body, shadow], "markers": [],
    }


def main():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "resources", "animations")
    os.makedirs(out_dir, exist_ok=True)
    for name, palette in PALETTES.items():
        with open(os.path.join(out_dir, name + ".json"), "w", encoding="utf-8") as f:
            json.dump(build(name, palette), f, separators=(",", ":"))
            f.write("\n")


if __name__ == "__main__":
    main()
