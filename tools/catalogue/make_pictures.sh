#!/usr/bin/env bash
# Renders resources/pictures/{themes,stories,ratios} and docs/catalogue-contact-sheet.png from the
# photographs of two Debian packages (listed in resources/CREDITS). The packages are only downloaded and
# unpacked into a temporary folder, not installed. Needs a build of velumo-catalogue-pictures:
#   ninja -C build velumo-catalogue-pictures && tools/catalogue/make_pictures.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
build=${BUILD_DIR:-$root/build}
tool="$build/tools/catalogue/velumo-catalogue-pictures"
[ -x "$tool" ] || { echo "make_pictures: build $tool first (ninja -C $build velumo-catalogue-pictures)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
packages=(python3-skimage python-matplotlib-data)
(cd "$work" && apt-get download "${packages[@]}" >/dev/null)
for deb in "$work"/*.deb; do
  echo "make_pictures: $(basename "$deb")"
  dpkg-deb -x "$deb" "$work/root"
done
"$tool" --sources "$work/root" --resources "$root/resources" --contact-sheet "$root/docs/catalogue-contact-sheet.png"
du -sh "$root/resources/pictures" "$root/docs/catalogue-contact-sheet.png"
