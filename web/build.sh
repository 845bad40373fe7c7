#!/bin/sh
# make web: every program as a page, in build-web/site (one folder, for any static server).
#   web/build.sh [NATIVE_BUILD_DIR]
# The data files are drawn by the kit's native build (the art programs and sprmake run on the
# host), so that is brought up to date first; the pages are then made by web/page.sh, the same
# command a game made from the template uses.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
native=${1:-build}
case $native in /*) ;; *) native=$root/$native ;; esac
site=${ZENTAR_WEB_SITE:-$root/build-web/site}
jobs=${JOBS:-4}

[ -f "$native/CMakeCache.txt" ] || cmake -S "$root" -B "$native" >/dev/null
cmake --build "$native" -j "$jobs" --target zentar_data game_art >/dev/null

bin=$native/bin
art=$native/examples/template
page=$root/web/page.sh
rm -rf "$site"
mkdir -p "$site"
"$page" -o "$site/introdemo" "$root/introdemo/introdemo.cpp" \
  "$bin/backt.pcx" "$bin/test.spr" "$bin/tm.pcx" "$bin/sc.pcx" "$bin/plane.pcx" "$bin/text.pcx"
"$page" -o "$site/scrolldemo" "$root/scrolldemo/scrolldemo.cpp" "$bin/backt.pcx" "$bin/32.spr"
"$page" -o "$site/joystick" "$root/examples/joystick.cpp" "$bin/text.pcx"
"$page" -o "$site/game" "$root/examples/template/game.cpp" "$art/field.pcx" "$art/ship.spr" \
  "$art/engine.wav" "$art/bump.wav" "$art/zap.wav"
"$page" -o "$site/sound" "$root/examples/sound.cpp" "$bin/blip.wav" "$bin/chime.voc"
cp "$root/web/shell/index.html" "$site/index.html"
echo "make web: the pages are in $site (make serve to look at them)"
