#!/bin/sh
# Builds one program as a web page: the program's sources compiled to WebAssembly against the
# kit's browser build, its data files packaged with it (opened by name, as beside the program
# on disk), and the page around it. The folder plays from any static file server. Installed with
# the kit as zentar-webpage.
#
#   web/page.sh -o OUTDIR [-n NAME] [-t TITLE] [-c CONTROLS] [-k BUTTONS] [-p PAD] [-b BACK]
#               SOURCE.cpp... [DATAFILE | DATADIR]...
#
# Arguments ending in .cpp, .cc or .c are sources; a data file is packaged under its own name, a
# folder with everything in it under the folder's name (its subfolders kept). NAME defaults to
# the first source's name. CONTROLS is the sentence the start screen shows ("Arrow keys steer;
# Esc quits."); BUTTONS the touch screen's buttons, "LABEL=KEY ..." or "KEY ..." by
# KeyboardEvent.code (default "Enter Space Esc", "none" for none); PAD the touch direction pad's
# keys, "arrows" (default), "none" or four keys up,down,left,right; BACK a link back (an index). The kit's browser build is made in build-web/kit of the kit's tree
# (or ZENTAR_WEB_KIT) when it is missing or out of date. Needs emscripten (em++, emcmake).
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
# An installed kit (share/zentar/web, holding web/installed-version) builds its browser build in
# the user's cache, since the installed tree may be read-only; a source tree in build-web/kit.
installed_version=
if [ -f "$root/web/installed-version" ]; then
  installed_version=$(cat "$root/web/installed-version")
  kit=${ZENTAR_WEB_KIT:-${XDG_CACHE_HOME:-$HOME/.cache}/zentar/web-kit-$installed_version}
else
  kit=${ZENTAR_WEB_KIT:-$root/build-web/kit}
fi
jobs=${JOBS:-4}
# Debian's emscripten finds its JavaScript helpers (acorn) through NODE_PATH.
export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"

usage() {
  echo "usage: web/page.sh -o OUTDIR [-n NAME] [-t TITLE] [-c CONTROLS] [-k BUTTONS] [-p PAD] [-b BACK] SOURCE.cpp... [DATAFILE | DATADIR]..." >&2
  exit 2
}

out= name= title= controls= buttons= pad= back=
while getopts o:n:t:c:k:p:b: option; do
  case $option in
    o) out=$OPTARG ;;
    n) name=$OPTARG ;;
    t) title=$OPTARG ;;
    c) controls=$OPTARG ;;
    k) buttons=$OPTARG ;;
    p) pad=$OPTARG ;;
    b) back=$OPTARG ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
[ -n "$out" ] && [ $# -gt 0 ] || usage

sources= data=
for file in "$@"; do
  [ -e "$file" ] || { echo "web/page.sh: $file: no such file" >&2; exit 1; }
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
  emcmake cmake -S "$root" -B "$kit" -DZENTAR_WEB=ON >/dev/null
fi
cmake --build "$kit" -j "$jobs" >/dev/null

mkdir -p "$out"
out=$(cd "$out" && pwd)
absolute() { case $1 in /*) printf '%s' "$1" ;; *) printf '%s/%s' "$(pwd)" "$1" ;; esac; }
preload=
for file in $data; do
  # A file under its own name, a folder under its own name with its subfolders.
  base=$(basename "$file")
  case $(absolute "$file") in
    *@*) echo "web/page.sh: $file: a data file's path may not hold @" >&2; exit 1 ;;
  esac
  preload="$preload --preload-file $(absolute "$file")@/$base"
done
abs_sources=
for file in $sources; do abs_sources="$abs_sources $(absolute "$file")"; done
rm -f "$out/$name.data"
# Linked inside OUTDIR, so that the page's files name each other by their own names only. -Oz:
# the kit itself is compiled for speed (-O3); the program's own sources and the link for size,
# which every visitor downloads (some 7 KB less than -Os for the intro).
# shellcheck disable=SC2046,SC2086
(cd "$out" && em++ -std=c++20 -Oz -Wall -Wextra -ffp-contract=off -I"$root/lib" -I"$kit/include" \
  $abs_sources "$kit/libzentar.a" $(cat "$kit/link-flags.txt") -sEXPORT_NAME=ZentarProgram $preload -o "$name.js")
[ -z "$data" ] || [ -f "$out/$name.data" ] || { echo "web/page.sh: no $name.data was made" >&2; exit 1; }

PAGE_TITLE=$title PAGE_CONTROLS=$controls PAGE_BUTTONS=$buttons PAGE_PAD=$pad PAGE_BACK=$back \
  node "$root/web/page-html.js" "$root/web/shell/page.html" "$out" "$name"
# The page's script and style without their comments and indentation (emscripten's own
# minifier for the script; a plain copy where it cannot be found).
minifier=$(dirname "$(readlink -f "$(command -v emcc)")")/tools/acorn-optimizer.js
if [ -f "$minifier" ] && node "$minifier" "$root/web/shell/page.js" minifyWhitespace > "$out/page.js.new" 2>/dev/null; then
  mv "$out/page.js.new" "$out/page.js"
else
  rm -f "$out/page.js.new"
  cp "$root/web/shell/page.js" "$out/"
fi
node -e 'const fs = require("fs"); fs.writeFileSync(process.argv[2], fs.readFileSync(process.argv[1], "utf8")
  .replace(/\/\*[^]*?\*\//g, "").replace(/\s*\n\s*/g, "\n").replace(/\n+/g, "\n").trim() + "\n");' \
  "$root/web/shell/page.css" "$out/page.css"
echo "web/page.sh: $out/index.html ($name)"
