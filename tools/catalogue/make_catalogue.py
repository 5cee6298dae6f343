#!/usr/bin/env python3
"""Writes the shipped catalogue documents (resources/catalogue/) from themes.py:
datas.json (the section index) and all_filter_default.json, all_filter_male.json, all_filter_female.json
(one exported request per theme, the parameter object as JSON text in the second form field).
Deterministic: the same themes.py gives the same bytes."""

import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from themes import PALETTE, SECTIONS, THEME_COLORS, THEMES, parameters, theme_color_dark  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
OUT = os.path.join(ROOT, "resources", "catalogue")
COLORS = os.path.join(ROOT, "resources", "colors")


def request_item(theme, variant):
    return {
        "name": theme["name"],
        "request": {
            "method": "POST",
            "header": [],
            "body": {
                "mode": "formdata",
                "formdata": [
                    {"key": "img", "type": "file", "src": "sample.jpg"},
                    {"key": "data", "type": "text",
                     "value": json.dumps(parameters(theme, variant), separators=(",", ":"))},
                ],
            },
            "url": {"raw": "{{host}}/img2img", "host": ["{{host}}"], "path": ["img2img"]},
        },
        "response": [],
    }


def write(name, value, folder=OUT):
    with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
        json.dump(value, f, indent=2, ensure_ascii=False)
        f.write("\n")


def main():
    os.makedirs(OUT, exist_ok=True)
    order = ["featuredArts", "allFilters", "forYou", "aiVelumo", "aiVelumoImages", "story", "storyName"]
    write("datas.json", {key: SECTIONS[key] for key in order})
    for variant in ("default", "male", "female"):
        write("all_filter_%s.json" % variant, {
            "info": {"name": "Velumo themes (%s)" % variant},
            "item": [request_item(t, variant) for t in THEMES],
        })
    colors = {name: {"light": light, "dark": dark} for name, (light, dark) in PALETTE.items()}
    for theme in THEMES:
        light = THEME_COLORS[theme["name"]]
        colors[theme["name"] + "_"] = {"light": light, "dark": theme_color_dark(light)}
    os.makedirs(COLORS, exist_ok=True)
    write("colors.json", colors, COLORS)


if __name__ == "__main__":
    main()
