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

page=$root/web/page.sh
rm -rf "$site"
mkdir -p "$site"
# One page a program of programs.txt, with its data files and what its start screen says.
grep -v '^#' "$root/programs.txt" | while read -r name source data; do
  [ -n "$name" ] || continue
  files=
  for file in $data; do files="$files $native/$file"; done
  case $name in
    introdemo) set -- -k none -p none -c "The intro plays by itself, to its end." ;;
    scrolldemo) set -- -k "Esc" \
      -c "Answer its question with 1 (VGA) or 2 (SVGA); the arrow keys steer the sprite, Esc ends." ;;
    joystick) set -- -p none -k "Esc" \
      -c "Calibrates joystick 1 (a gamepad: press a button on it first), then shows both sticks; Esc ends." ;;
    mouse) set -- -k "Esc" -p none \
      -c "Click the screen to give the program the mouse; move it and click, Esc ends." ;;
    sound) set -- -k "Play=Space Chime=Enter Esc" -p none \
      -c "Space plays a blip, Enter a chime, Esc ends; the sound starts with your first click or key." ;;
    music) set -- -k "Pause=Space Next=Right Back=Left Louder=Up Softer=Down Esc" -p none \
      -c "Plays the game's theme: Space pauses, Right and Left skip an order, Up and Down set the volume, Esc ends." ;;
    game) set -- -c "Steer the ship with the arrow keys, Space zaps; Esc quits. The longest flight is kept." ;;
    *) set -- ;;
  esac
  # shellcheck disable=SC2086
  "$page" -o "$site/$name" -b ../ "$@" "$root/$source" $files
done
cp "$root/web/shell/index.html" "$site/index.html"
echo "make web: the pages are in $site (make serve to look at them)"
