#!/usr/bin/env bash
# The Debian package on this machine: made by scripts/package from the build, installed with
# `apt-get install ./velumo_….deb`, its programs run from /usr/bin (the app offscreen for a screenshot),
# then purged; nothing of it may be left, and the machine's packages are as before. Needs root (skipped
# otherwise). Whatever happens midway, the exit trap purges what the test installed.
#   install.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: installing a package into the machine needs root"
  exit 77
fi
export DEBIAN_FRONTEND=noninteractive
apt_options=(-y -q --no-install-recommends -o DPkg::Lock::Timeout=300)
# Present while the package installed by this test may be on the machine: a run that was killed before its
# clean-up left it, and the next run removes it. A velumo installed otherwise is the machine owner's.
marker=/var/tmp/velumo-package-test.installed
package_state() { dpkg-query -W -f='${db:Status-Abbrev}' velumo 2>/dev/null | tr -d ' ' || true; }

tmp=$(mktemp -d)
installed=""
purge_ours() {
  apt-get purge "${apt_options[@]}" velumo >>"$tmp/purge.log" 2>&1 || dpkg --purge velumo >>"$tmp/purge.log" 2>&1
  # The packages the installation pulled in, and nothing else.
  if [ -s "$tmp/pulled" ]; then
    mapfile -t pulled <"$tmp/pulled"
    apt-get purge "${apt_options[@]}" "${pulled[@]}" >>"$tmp/purge.log" 2>&1
  fi
}
installed_packages() {
  dpkg-query -W -f='${db:Status-Abbrev} ${Package}:${Architecture}\n' | awk '$1 ~ /^i/ {print $2}' | sort
}
cleanup() {
  local status=$?
  if [ -n "$installed" ]; then
    echo "clean-up: purging the package this test installed"
    purge_ours || true
  fi
  [ "$(package_state)" = "" ] || [ "$(package_state)" = un ] && rm -f "$marker"
  rm -rf "$tmp"
  exit $status
}
trap cleanup EXIT
trap 'exit 130' INT TERM

state=$(package_state)
if [ -n "$state" ] && [ "$state" != un ]; then
  if [ -f "$marker" ]; then
    echo "an earlier run left its package installed: purging it"
    apt-get purge "${apt_options[@]}" velumo >/dev/null
  else
    echo "velumo is installed on this machine (state $state) and not by this test: it would replace it"
    exit 1
  fi
fi
rm -f "$marker"
for path in /usr/share/velumo /etc/velumo /var/lib/velumo /var/lib/private/velumo; do
  [ ! -e "$path" ] || { echo "$path exists before the test: the purge check could not tell"; exit 1; }
done
installed_packages >"$tmp/packages.before"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# -- make and install ------------------------------------------------------------------------------------
echo "making the package ..."
deb=$(VELUMO_BUILD_DIR="$build_dir" "$source_dir/scripts/package" 2>"$tmp/package.log" | tail -n 1) ||
  { cat "$tmp/package.log"; exit 1; }
[ -f "$deb" ] || { cat "$tmp/package.log"; echo "no package made"; exit 1; }
echo "installing $deb ..."
touch "$marker"
installed=yes
status=0
apt-get install "${apt_options[@]}" "$deb" >"$tmp/install.log" 2>&1 || status=$?
# apt holds the package database while it works: what is new now came with velumo.
installed_packages | comm -13 "$tmp/packages.before" - | grep -v '^velumo:' >"$tmp/pulled" || true
if [ $status -ne 0 ]; then
  cat "$tmp/install.log"
  exit 1
fi
[ ! -s "$tmp/pulled" ] || echo "apt-get pulled in: $(tr '\n' ' ' <"$tmp/pulled")"
[ "$(package_state)" = ii ] || { echo "velumo is not installed after apt-get: $(package_state)"; exit 1; }
dpkg -L velumo >"$tmp/files"
version=$(sed -n 's/^project(Velumo VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
[ "$(dpkg-query -W -f='${Version}' velumo)" = "$version" ] || fail "the package's version is not $version"

# A private home for the programs: nothing they write lands in the machine's own folders.
home=$tmp/home
mkdir -p "$home/runtime" "$home/docs" "$home/pictures"
chmod 700 "$home/runtime"
run_env=(env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$home/runtime" XDG_CONFIG_HOME="$home/config"
         XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" XDG_STATE_HOME="$home/state"
         VELUMO_DOCUMENTS="$home/docs" VELUMO_PICTURES="$home/pictures" QT_QPA_PLATFORM=offscreen LANG=C.UTF-8)
"$source_dir/scripts/make-deployment-config" "$home/deployment.json" >/dev/null

# Runs an installed program under strace: the files it opens, and the libraries and plug-ins it loads (the
# files it maps executable, which only the dynamic loader does: Qt reads plug-ins it does not load without
# that). Processes it starts that run another program (GStreamer's plug-in scanner) are left out. Output in
# $tmp/NAME.{out,err,opened,loaded}; returns its exit status.
traced() {
  local name=$1
  shift
  local status=0
  "${run_env[@]}" strace -f -y -qq --seccomp-bpf -e trace=openat,mmap,execve -e signal=none \
    -o "$tmp/$name.strace" "$@" >"$tmp/$name.out" 2>"$tmp/$name.err" || status=$?
  awk -v program="$1" '
    $2 ~ /^execve\(/ { split($2, call, "\""); if (call[2] != program) other[$1] = 1; next }
    { lines[NR] = $0; tid[NR] = $1 }
    END { for (i in lines) if (!(tid[i] in other)) print lines[i] }' "$tmp/$name.strace" >"$tmp/$name.own"
  grep -v ' = -1 ' "$tmp/$name.own" | sed -n 's/.*openat([^"]*"\([^"]*\)".*/\1/p' | sort -u >"$tmp/$name.opened"
  grep 'PROT_EXEC' "$tmp/$name.own" | sed -n 's/.*mmap(.*, [0-9]*<\([^>]*\)>, .*/\1/p' | sort -u >"$tmp/$name.loaded"
  return $status
}

# -- the three programs from /usr/bin --------------------------------------------------------------------
status=0
traced cli /usr/bin/velumo-cli themes || status=$?
[ $status -eq 0 ] || fail "velumo-cli themes exited with $status: $(cat "$tmp/cli.err")"
grep -q '^allFilters (20)' "$tmp/cli.out" && grep -q '2077 (shown as "Cyberpunk")' "$tmp/cli.out" ||
  fail "velumo-cli themes does not list the catalogue: $(head -c 400 "$tmp/cli.out")"

status=0
traced service-help /usr/bin/velumo-service --help || status=$?
[ $status -eq 0 ] || fail "velumo-service --help exited with $status"
grep -q '^usage: velumo-service ' "$tmp/service-help.out" || fail "velumo-service --help: $(cat "$tmp/service-help.out")"

# The service serves: it binds, says so, and stops cleanly on SIGTERM.
"${run_env[@]}" /usr/bin/velumo-service --config "$home/deployment.json" --listen 127.0.0.1:0 \
  >"$tmp/service.out" 2>&1 &
service=$!
for _ in $(seq 1 100); do
  grep -q "listening on" "$tmp/service.out" && break
  kill -0 "$service" 2>/dev/null || break
  sleep 0.1
done
grep -q "^velumo-service: listening on http://127.0.0.1:[0-9]* (backend stylize)" "$tmp/service.out" ||
  fail "the installed service does not listen: $(cat "$tmp/service.out")"
kill -TERM "$service" 2>/dev/null || true
status=0
wait "$service" || status=$?
[ $status -eq 0 ] || fail "the installed service exited with $status on SIGTERM"

status=0
traced app /usr/bin/velumo --config "$home/deployment.json" --screenshot "$tmp/app.png" || status=$?
[ $status -eq 0 ] || fail "velumo --screenshot exited with $status: $(cat "$tmp/app.err")"
grep -q "screenshot written to $tmp/app.png" "$tmp/app.out" || fail "velumo wrote no screenshot: $(cat "$tmp/app.out")"
file "$tmp/app.png" | grep -q 'PNG image data, 390 x 844,' || fail "the screenshot is not a 390 x 844 PNG"
cp "$tmp/app.png" "$build_dir/package/installed-app.png" 2>/dev/null || true
echo "screenshot of the installed app: $build_dir/package/installed-app.png ($(stat -c %s "$tmp/app.png") bytes)"
# QML that does not load says so on standard error.
if grep -E 'is not installed|qrc:/.*(Error|error)|module .* not found|resources: folder' "$tmp/app.err"; then
  fail "the installed app reports missing parts"
fi

# The installed programs read the installed resources, never the source tree's copy they were built from.
for name in cli app; do
  grep -q '^/usr/share/velumo/resources/catalogue/' "$tmp/$name.opened" ||
    fail "$name read no catalogue from /usr/share/velumo/resources"
  if grep -q "^$source_dir/resources/" "$tmp/$name.opened"; then
    fail "$name read resources from the source tree: $(grep "^$source_dir/resources/" "$tmp/$name.opened" | head -3)"
  fi
done
grep -q '^/usr/share/velumo/resources/fonts/Outfit-' "$tmp/app.opened" ||
  fail "the app loaded no Outfit font from /usr/share/velumo/resources"

# -- every library and plug-in they load comes from a package the package depends on ------------------------
# The packages velumo depends on, directly or not.
depends_closure() {
  apt-cache depends --recurse --installed --no-recommends --no-suggests --no-conflicts --no-breaks \
    --no-replaces --no-enhances "$@" 2>/dev/null | grep -v '^ ' | tr -d '<>' | sed 's/:.*//' | sort -u
}
depends_closure velumo >"$tmp/closure"
grep -qx libqt6gui6 "$tmp/closure" || fail "the dependency closure looks wrong: $(head -5 "$tmp/closure")"
# PATH... -> "PATH PACKAGE" lines (PACKAGE empty when no package holds it), from one dpkg-query; /lib and
# /usr/lib name the same files on a merged /usr, and dpkg knows each under one of them.
owner() {
  local path
  for path in "$@"; do
    echo "$path"
    case $path in /usr/*) echo "${path#/usr}" ;; *) echo "/usr$path" ;; esac
  done | { xargs -r dpkg-query -S 2>/dev/null || true; } | sed -n 's/^\([^:]*\)\(:[a-z0-9]*\)\{0,1\}: \(.*\)$/\3 \1/p' |
    sed 's|^/usr/|/|' >"$tmp/owners"
  for path in "$@"; do
    echo "$path $(awk -v p="${path#/usr}" '$1 == p {print $2; exit}' "$tmp/owners")"
  done
}
cat "$tmp/cli.loaded" "$tmp/service-help.loaded" "$tmp/app.loaded" | sort -u >"$tmp/loaded"
cp "$tmp/loaded" "$build_dir/package/installed-loaded.txt" 2>/dev/null || true
[ "$(grep -c 'imageformats\|platforms/libqoffscreen' "$tmp/app.loaded")" -gt 0 ] ||
  fail "the app loaded no Qt plug-in as traced: the check below would prove nothing"
owner $(cat "$tmp/loaded") >"$tmp/loaded-owners"
# Qt reads a picture through every image-format plug-in installed, wanted or not: such a plug-in from a
# package the app does not depend on (and what that package needs) is an extra of this machine. The desktop
# entry must not offer its types (checked below).
mapfile -t extras < <(grep '/qt6/plugins/imageformats/' "$tmp/loaded-owners" | awk '{print $2}' | sort -u |
  grep -vxF -f "$tmp/closure" || true)
: >"$tmp/extras"
if [ ${#extras[@]} -gt 0 ]; then
  echo "image-format plug-ins of packages velumo does not depend on, loaded by Qt: ${extras[*]}"
  depends_closure "${extras[@]}" | grep -vxF -f "$tmp/closure" >"$tmp/extras" || true
fi
checked=0
while read -r path package; do
  checked=$((checked + 1))
  case $path in /usr/bin/velumo*) continue ;; esac
  if [ -z "$package" ]; then
    fail "$path is loaded but comes from no package"
  elif ! grep -qx "${package%%,*}" "$tmp/closure" && ! grep -qx "${package%%,*}" "$tmp/extras"; then
    fail "$path is loaded but its package $package is no dependency of velumo"
  fi
done <"$tmp/loaded-owners"
[ "$checked" -eq "$(wc -l <"$tmp/loaded")" ] || fail "only $checked of $(wc -l <"$tmp/loaded") loaded files were checked"

# -- the desktop entry offers exactly the picture types the app reads with the plug-ins it depends on --------
types_tool=$(find "$build_dir" -name velumo-image-types -type f -perm -u+x -print -quit)
if [ -z "$types_tool" ]; then
  fail "velumo-image-types is not built in $build_dir"
else
  "${run_env[@]}" "$types_tool" >"$tmp/types"
  : >"$tmp/readable"
  while read -r source type; do
    if [ "$source" = builtin ]; then
      echo "$type" >>"$tmp/readable"
    else
      package=$(owner "$source" | awk '{print $2}')
      if grep -qx "$package" "$tmp/closure"; then echo "$type" >>"$tmp/readable"; fi
    fi
  done <"$tmp/types"
  sort -u -o "$tmp/readable" "$tmp/readable"
  sed -n 's/^MimeType=//p' /usr/share/applications/app.velumo.Velumo.desktop | tr ';' '\n' | sed '/^$/d' |
    sort >"$tmp/offered"
  if ! diff -u "$tmp/readable" "$tmp/offered" >"$tmp/types.diff"; then
    fail "the desktop entry's MIME types (+) are not those the app reads (-): $(cat "$tmp/types.diff")"
  fi
fi

# -- the installed unit, manual pages and completion -------------------------------------------------------
if ! out=$(systemd-analyze verify /usr/lib/systemd/system/velumo-service.service 2>&1) || [ -n "$out" ]; then
  fail "systemd-analyze verify (installed): $out"
fi
for page in velumo velumo-cli velumo-service; do
  [ "$(man -w "$page" 2>/dev/null)" = "/usr/share/man/man1/$page.1.gz" ] || fail "man $page is not installed"
done
# bash-completion loads a command's completion when Tab is first pressed after it (the loader answers 124:
# "try again").
completion=$(bash -c 'source /usr/share/bash-completion/bash_completion; _completion_loader velumo-cli;
  complete -p velumo-cli' 2>&1) || true
[ "$completion" = "complete -F _velumo_cli velumo-cli" ] || fail "bash does not load the completion: $completion"

# -- purge: nothing of it is left, and the machine's packages are as before ----------------------------------
echo "purging ..."
purge_ours || { cat "$tmp/purge.log"; fail "the purge failed"; }
[ "$(package_state)" = "" ] || [ "$(package_state)" = un ] ||
  fail "velumo is still known to dpkg after the purge: $(package_state)"
installed=""
rm -f "$marker"
while read -r path; do
  [ -d "$path" ] && continue
  [ ! -e "$path" ] && [ ! -L "$path" ] || fail "$path is left after the purge"
done <"$tmp/files"
for path in /usr/share/velumo /usr/share/doc/velumo /etc/velumo /var/lib/velumo /var/lib/private/velumo; do
  [ ! -e "$path" ] || fail "$path is left after the purge"
done
installed_packages >"$tmp/packages.after"
# (Packages someone else installs meanwhile are theirs: only what was there or came with velumo counts.)
lost=$(comm -23 "$tmp/packages.before" "$tmp/packages.after" | tr '\n' ' ')
[ -z "$lost" ] || fail "packages installed before the test are gone: $lost"
left=$(comm -12 "$tmp/pulled" "$tmp/packages.after" | tr '\n' ' ')
[ -z "$left" ] || fail "packages that came with velumo are left: $left"

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "installed, ran velumo-cli, velumo-service and the app from /usr/bin, purged: all checks passed"
