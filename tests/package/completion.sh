#!/usr/bin/env bash
# velumo-cli's bash completion (desktop/completion/velumo-cli) with bash-completion's own helpers, against
# the built velumo-cli: commands, options, their values, theme names from the catalogue, photo files.
#   completion.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
source_dir=$1
build_dir=$2
[ -f /usr/share/bash-completion/bash_completion ] || { echo "missing bash-completion: run scripts/setup"; exit 1; }
cli=$(find "$build_dir" -name velumo-cli -type f -perm -u+x -print -quit)
[ -n "$cli" ] || { echo "velumo-cli is not built in $build_dir"; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export PATH="$(dirname "$cli"):$PATH" QT_QPA_PLATFORM=offscreen HOME=$tmp XDG_RUNTIME_DIR=$tmp
# shellcheck disable=SC1091
source /usr/share/bash-completion/bash_completion
# shellcheck disable=SC1091
source "$source_dir/desktop/completion/velumo-cli"

failures=0
# complete LINE: what Tab offers at the end of LINE, sorted, one per line.
complete_line() {
  local line=$1
  COMP_LINE=$line
  COMP_POINT=${#line}
  read -r -a COMP_WORDS <<<"$line"
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _velumo_cli velumo-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | LC_ALL=C sort
}
expect() {
  local line=$1 want=$2 got
  got=$(complete_line "$line" | tr '\n' ' ' | sed 's/ $//')
  if [ "$got" != "$want" ]; then
    echo "FAIL: '$line<Tab>' offers '$got', expected '$want'"
    failures=$((failures + 1))
  fi
}

# The catalogue's theme names, read independently of the completion from the plain listing.
themes=$(velumo-cli themes | sed -n 's/^  \([^ ]*\).*/\1/p' | LC_ALL=C sort -u | tr '\n' ' ' | sed 's/ $//')
[ "$(wc -w <<<"$themes")" -ge 20 ] || { echo "velumo-cli themes lists too few themes: $themes"; exit 1; }

cd "$tmp" || exit 1
mkdir -p album
touch portrait.jpeg shot.PNG notes.txt sheet.png
expect "velumo-cli " "create detect library sheet themes"
expect "velumo-cli t" "themes"
expect "velumo-cli --" "--config --help --json --library"
expect "velumo-cli --library album " "create detect library sheet themes"
expect "velumo-cli create --" "--config --gender --help --json --library --out --preview --ratio --strength --theme --timeout"
expect "velumo-cli sheet portrait.jpeg --" "--config --gender --help --json --library --out --strength --themes --timeout"
expect "velumo-cli themes --" "--config --help --json --library"
expect "velumo-cli create --theme " "$themes"
expect "velumo-cli create --theme 20" "2077"
expect "velumo-cli --library album create portrait.jpeg --theme Ink" "Ink_Wash"
expect "velumo-cli sheet portrait.jpeg --themes Default,20" "Default,2077"
expect "velumo-cli sheet portrait.jpeg --themes Default,2077,Ink" "Default,2077,Ink_Wash"
expect "velumo-cli create --gender " "auto default female male"
expect "velumo-cli create --ratio 4" "4:5"
expect "velumo-cli create --ratio 16" "16:9"
expect "velumo-cli create --preview B" "Before/After"
expect "velumo-cli create --strength " ""
expect "velumo-cli create --timeout " ""
expect "velumo-cli detect " "album portrait.jpeg sheet.png shot.PNG"
expect "velumo-cli create --theme 2077 p" "portrait.jpeg"
expect "velumo-cli sheet portrait.jpeg --out s" "sheet.png shot.PNG"
expect "velumo-cli sheet portrait.jpeg --out n" ""
expect "velumo-cli --library a" "album"
expect "velumo-cli library " ""

# Every option the command's --help names is offered after the command.
for command in create themes library detect sheet; do
  offered=$(complete_line "velumo-cli $command --")
  for option in $(velumo-cli "$command" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
    grep -qx -- "$option" <<<"$offered" || {
      echo "FAIL: velumo-cli $command --help names $option, the completion does not offer it"
      failures=$((failures + 1))
    }
  done
done

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "velumo-cli completion: all cases passed"
