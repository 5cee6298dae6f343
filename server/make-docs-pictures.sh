#!/usr/bin/env bash
# Renders docs/server/stylize-strengths.jpg (four photos at five strengths, the default theme) and
# docs/server/stylize-themes.jpg (one photo through the catalogue's 20 themes) with velumo-stylize, from the
# photographs of two Debian packages (listed in resources/CREDITS; downloaded and unpacked into a temporary
# folder, not installed). Needs a build of velumo-stylize:
#   ninja -C build velumo-stylize && server/make-docs-pictures.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${BUILD_DIR:-$root/build}
tool="$build/server/velumo-stylize"
[ -x "$tool" ] || { echo "make-docs-pictures: build $tool first (ninja -C $build velumo-stylize)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && apt-get download python3-skimage python-matplotlib-data >/dev/null)
for deb in "$work"/*.deb; do
  dpkg-deb -x "$deb" "$work/root"
done
skimage="$work/root/usr/lib/python3/dist-packages/skimage/data"
hopper="$work/root/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg"

# The themes' own prompts (the female variant), one "NAME|PROMPT" line each, from the authored catalogue.
python3 - "$root/tools/catalogue" > "$work/themes.txt" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
import themes
for t in themes.THEMES:
    print(t["name"] + "|" + themes.parameters(t, "female")["prompt"])
PY
default_prompt=$(head -n 1 "$work/themes.txt" | cut -d'|' -f2-)

mkdir -p docs/server
"$tool" --grid docs/server/stylize-strengths.jpg --strengths 0.2,0.4,0.6,0.8,1.0 --seed 7 \
  --prompt "$default_prompt" "$skimage/astronaut.png" "$hopper" "$skimage/camera.png" "$skimage/rocket.jpg"
"$tool" --grid docs/server/stylize-themes.jpg --prompts "$work/themes.txt" --strength 0.75 --seed 7 "$hopper"
du -sh docs/server/stylize-strengths.jpg docs/server/stylize-themes.jpg
