#!/bin/sh
# Builds one program as a web page: the program's sources compiled to WebAssembly against the
# kit's browser build, its data files packaged with it (opened by name, as beside the program
# on disk), and the page around it. The folder plays from any static file server.
#
#   web/page.sh -o OUTDIR [-n NAME] [-t TITLE] SOURCE.cpp... [DATAFILE...]
#
# Arguments ending in .cpp, .cc or .c are sources, anything else a data file. NAME defaults to
# the first source's name. The kit's browser build is made in build-web/kit of the kit's tree
# (or ZENTAR_WEB_KIT) when it is missing or out of date. Needs emscripten (em++, emcmake).
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
kit=${ZENTAR_WEB_KIT:-$root/build-web/kit}
jobs=${JOBS:-4}
# Debian's emscripten finds its JavaScript helpers (acorn) through NODE_PATH.
export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"

usage() {
  echo "usage: web/page.sh -o OUTDIR [-n NAME] [-t TITLE] SOURCE.cpp... [DATAFILE...]" >&2
  exit 2
}

out= name= title=
while getopts o:n:t: option; do
  case $option in
    o) out=$OPTARG ;;
    n) name=$OPTARG ;;
    t) title=$OPTARG ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
[ -n "$out" ] && [ $# -gt 0 ] || usage

sources= data=
for file in "$@"; do
  [ -f "$file" ] || { echo "web/page.sh: $file: no such file" >&2; exit 1; }
  case $file in
    *.cpp|*.cc|*.c) sources="$sources $file" ;;
    *) data="$data $file" ;;
  esac
done
[ -n "$sources" ] || { echo "web/page.sh: no source file given" >&2; exit 1; }
if [ -z "$name" ]; then
  first=${sources# }
  first=${first%% *}
  name=$(basename "$first")
  name=${name%.*}
fi
case $name in
  *[!A-Za-z0-9_-]*|'') echo "web/page.sh: \"$name\": a page name is letters, digits, - and _" >&2; exit 1 ;;
esac
title=${title:-$name}

command -v em++ >/dev/null 2>&1 || {
  echo "web/page.sh: em++ not found (Debian: apt-get install emscripten node-acorn)" >&2
  exit 1
}

# The kit's browser build (the web preset), made or brought up to date. A build directory
# configured from another source tree (the kit's browser build once had a project of its own
# in web/) is configured afresh.
if [ -f "$kit/CMakeCache.txt" ] && ! grep -qx "CMAKE_HOME_DIRECTORY:INTERNAL=$root" "$kit/CMakeCache.txt"; then
  rm -rf "$kit/CMakeCache.txt" "$kit/CMakeFiles"
fi
if [ ! -f "$kit/CMakeCache.txt" ]; then
  (cd "$root" && emcmake cmake --preset web -B "$kit" >/dev/null)
fi
cmake --build "$kit" -j "$jobs" >/dev/null

mkdir -p "$out"
preload=
for file in $data; do
  preload="$preload --preload-file $file@/$(basename "$file")"
done
# shellcheck disable=SC2046,SC2086
em++ -std=c++20 -O2 -Wall -Wextra -ffp-contract=off -I"$root/lib" -I"$kit/include" $sources "$kit/libzentar.a" \
  $(cat "$kit/link-flags.txt") -sEXPORT_NAME=ZentarProgram $preload -o "$out/$name.js"

html_escape() { printf '%s' "$1" | sed -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g' -e 's/"/\&quot;/g'; }
sed -e "s|@TITLE@|$(html_escape "$title" | sed 's/[|\\&]/\\&/g')|g" -e "s|@NAME@|$name|g" \
  -e "s|@FACTORY@|ZentarProgram|g" "$root/web/shell/page.html" > "$out/index.html"
cp "$root/web/shell/page.js" "$root/web/shell/page.css" "$out/"
echo "web/page.sh: $out/index.html ($name)"
