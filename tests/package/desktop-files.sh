#!/usr/bin/env bash
# The files desktop/ installs, as `cmake --install` lays them out under /usr (in a temporary folder): the
# desktop entry (desktop-file-validate), the software centre's entry with its icon and launcher
# (appstreamcli validate-tree), the systemd unit (systemd-analyze verify), the manual pages (man's own
# warnings, and every option and command the programs' --help texts name).
#   desktop-files.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2
for tool in desktop-file-validate appstreamcli systemd-analyze man; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/setup"; exit 1; }
done
for program in velumo velumo-cli velumo-service; do
  [ -x "$(find "$build_dir" -name "$program" -type f -perm -u+x -print -quit)" ] ||
    { echo "$program is not built in $build_dir"; exit 1; }
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

root=$tmp/root
DESTDIR=$root cmake --install "$build_dir" --prefix /usr >"$tmp/install.log" 2>&1 ||
  { cat "$tmp/install.log"; exit 1; }

id=app.velumo.Velumo
desktop=$root/usr/share/applications/$id.desktop
metainfo=$root/usr/share/metainfo/$id.metainfo.xml

# -- the desktop entry -----------------------------------------------------------------------------------
if ! out=$(desktop-file-validate "$desktop" 2>&1) || [ -n "$out" ]; then
  fail "desktop-file-validate: $out"
fi
[ "$(sed -n 's/^Icon=//p' "$desktop")" = "$id" ] || fail "the desktop entry's icon is not $id"
[ "$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")" = velumo ] || fail "the desktop entry does not run velumo"
[ -x "$root/usr/bin/velumo" ] || fail "velumo is not installed in /usr/bin"
grep -q "setDesktopFileName(QStringLiteral(\"$id\"))" "$source_dir/src/app/main.cpp" ||
  fail "the app does not name its desktop entry $id (src/app/main.cpp), so its window misses its launcher"

# -- AppStream: the metainfo, its desktop entry and its icons together -------------------------------------
if ! out=$(appstreamcli validate-tree --no-net --strict "$root" 2>&1); then
  fail "appstreamcli validate-tree: $out"
fi
if ! out=$(appstreamcli validate --no-net --strict "$metainfo" 2>&1); then
  fail "appstreamcli validate: $out"
fi
grep -q "<id>$id</id>" "$metainfo" || fail "the metainfo's id is not $id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
  fail "the metainfo does not launch $id.desktop"
for size in 16x16 24x24 32x32 48x48 64x64 128x128 256x256 512x512; do
  icon=$root/usr/share/icons/hicolor/$size/apps/$id.png
  [ -f "$icon" ] || { fail "no icon $icon"; continue; }
  file "$icon" | grep -q "PNG image data, ${size/x/ x }," || fail "$icon is not a $size PNG: $(file -b "$icon")"
done
[ -f "$root/usr/share/icons/hicolor/scalable/apps/$id.svg" ] || fail "no scalable icon"
# Every screenshot is a picture of docs/screens/ of the size the entry gives.
shots=$(grep -o '<image type="source" width="[0-9]*" height="[0-9]*">[^<]*</image>' "$metainfo")
[ "$(grep -c . <<<"$shots")" -ge 3 ] || fail "fewer than three screenshots in the metainfo"
while IFS= read -r shot; do
  [ -n "$shot" ] || continue
  width=$(sed 's/.*width="\([0-9]*\)".*/\1/' <<<"$shot")
  height=$(sed 's/.*height="\([0-9]*\)".*/\1/' <<<"$shot")
  url=$(sed 's/.*>\([^<]*\)<.*/\1/' <<<"$shot")
  picture=$source_dir/docs/screens/${url##*/screens/}
  [ -f "$picture" ] || { fail "screenshot $url is no picture of docs/screens"; continue; }
  file "$picture" | grep -q "PNG image data, $width x $height," ||
    fail "screenshot $picture is not $width x $height: $(file -b "$picture")"
done <<<"$shots"
version=$(sed -n 's/^project(Velumo VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo's release is not the project's $version"

# -- the systemd unit ------------------------------------------------------------------------------------
unit_dir=$root/usr/lib/systemd/system
[ -f "$unit_dir/velumo-service.service" ] || fail "no velumo-service.service"
# The targets the unit names, from this machine's systemd, so that the check stays inside the install.
cp -L /lib/systemd/system/*.target "$unit_dir/"
if ! out=$(systemd-analyze verify --man=no --root="$root" velumo-service.service 2>&1) || [ -n "$out" ]; then
  fail "systemd-analyze verify: $out"
fi
# systemd's own measure of what the sandbox leaves open (0 closed … 10 open): kept at 1.5 or below.
if ! out=$(systemd-analyze security --offline=yes --threshold=15 --root="$root" velumo-service.service 2>&1); then
  fail "the unit's sandbox is looser than 1.5: $(tail -n 1 <<<"$out")"
fi
unit=$unit_dir/velumo-service.service
for setting in DynamicUser=yes ProtectSystem=strict NoNewPrivileges=yes PrivateTmp=yes StateDirectory=velumo \
  LoadCredential=deployment.json:/etc/velumo/deployment.json; do
  grep -qx "$setting" "$unit" || fail "the unit lacks $setting"
done
grep -q '^ExecStart=/usr/bin/velumo-service --config ${CREDENTIALS_DIRECTORY}/deployment.json$' "$unit" ||
  fail "the unit does not start /usr/bin/velumo-service with the deployment file systemd hands it"

# -- manual pages: well formed, and naming every option and command of the --help texts --------------------
program_path() { find "$build_dir" -name "$1" -type f -perm -u+x -print -quit; }
for page in velumo velumo-cli velumo-service; do
  gz=$root/usr/share/man/man1/$page.1.gz
  [ -f "$gz" ] || { fail "no manual page $page.1.gz"; continue; }
  if ! out=$(LC_ALL=C.UTF-8 MANWIDTH=100 man -l --warnings -E UTF-8 "$gz" 2>&1 >"$tmp/$page.txt") ||
    [ -n "$out" ]; then
    fail "man $page: $out"
  fi
  grep -q "Velumo $version" "$tmp/$page.txt" || fail "man $page does not give version $version"
  program=$(program_path "$page")
  helps=$(QT_QPA_PLATFORM=offscreen "$program" --help 2>&1)
  if [ "$page" = velumo-cli ]; then
    for command in create themes library detect sheet; do
      grep -qw "$command" <<<"$helps" || fail "velumo-cli --help does not name $command"
      grep -qw "$command" "$tmp/$page.txt" || fail "man velumo-cli does not describe $command"
      helps+=$'\n'$("$program" "$command" --help 2>&1)
    done
  fi
  options=$(grep -o -- '--[a-z][a-z-]*' <<<"$helps" | sort -u)
  [ -n "$options" ] || fail "$page --help names no option"
  for option in $options; do
    grep -q -- "$option" "$tmp/$page.txt" || fail "man $page does not describe $option (from $page --help)"
  done
done

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "desktop entry, metainfo, icons, unit and manual pages: all checks passed"
