#!/bin/sh
# Builds a game of your own as a DOS program: its sources compiled for the 386 against the
# kit's DOS pieces (the library, the C library subset, the machine services) and put behind the
# kit's loader as NAME.EXE, its data files copied beside it under DOS names. The folder runs in
# DOSBox or on a DOS PC as it is.
#
#   dos/dosgame.sh -o OUTDIR [-n NAME] SOURCE.cpp... [DATAFILE...]
#   zentar-dosgame -o OUTDIR [-n NAME] SOURCE.cpp... [DATAFILE...]     (the installed kit)
#
# Arguments ending in .cpp, .cc or .c are sources, anything else a data file. NAME (8 letters,
# digits, - or _ at most) defaults to the first source's name; data files keep their names in
# capitals and must be DOS names (8 and 3 characters). In the kit's tree the DOS pieces are made
# in build-dos-kit (or ZENTAR_DOS_KIT) when missing or out of date; an installed kit has them
# built. Needs g++ with 32-bit support (g++-multilib), ld and objcopy; in the tree also nasm.
set -eu

self=$(readlink -f -- "$0" 2>/dev/null || printf '%s' "$0")
here=$(cd -- "$(dirname -- "$self")" && pwd)
jobs=${JOBS:-4}

usage() {
  echo "usage: dosgame.sh -o OUTDIR [-n NAME] SOURCE.cpp... [DATAFILE...]" >&2
  exit 2
}
die() {
  echo "dosgame.sh: $*" >&2
  exit 1
}

out= name=
while getopts o:n: option; do
  case $option in
    o) out=$OPTARG ;;
    n) name=$OPTARG ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
[ -n "$out" ] && [ $# -gt 0 ] || usage

sources= data=
for file in "$@"; do
  [ -f "$file" ] || die "$file: no such file"
  case $file in
    *" "*) die "$file: a name with a blank" ;;
    *.cpp|*.cc|*.c) sources="$sources $(cd "$(dirname "$file")" && pwd)/$(basename "$file")" ;;
    *) data="$data $file" ;;
  esac
done
[ -n "$sources" ] || die "no source file given"
if [ -z "$name" ]; then
  first=${sources# }
  first=${first%% *}
  name=$(basename "$first")
  name=${name%.*}
fi
name=$(printf '%s' "$name" | tr a-z A-Z)
case $name in
  *[!A-Z0-9_-]*|'') die "\"$name\": a DOS program's name is letters, digits, - and _" ;;
esac
[ ${#name} -le 8 ] || die "\"$name\": a DOS program's name has at most 8 characters (-n NAME)"
for file in $data; do
  base=$(basename "$file" | tr a-z A-Z)
  printf '%s\n' "$base" | grep -Eq '^[A-Z0-9_~!#$%&@^-]{1,8}(\.[A-Z0-9_~!#$%&@^-]{1,3})?$' ||
    die "$file: not a DOS file name (8 characters, a dot, 3 characters)"
done

# The kit's DOS pieces: made in the tree, or those the installed kit carries.
if [ -f "$here/build.mk" ] && [ -f "$here/../lib/zentar.h" ]; then
  root=$(cd "$here/.." && pwd)
  kit=${ZENTAR_DOS_KIT:-$root/build-dos-kit}
  command -v nasm >/dev/null 2>&1 || die "nasm not found (Debian: apt-get install nasm)"
  make -s -C "$root" -f dos/build.mk -f dos/kit.mk -j "$jobs" DOS_OUT="$kit/build" \
    DOS_KIT="$kit" dos-kit >/dev/null
else
  kit=${ZENTAR_DOS_KIT:-@ZENTAR_DOSGAME_KIT@}
  [ -f "$kit/libzentar-dos.a" ] ||
    die "$kit: the kit's DOS pieces are missing (build the kit's target zentar_dos_kit before installing it)"
fi
echo 'int main(){return 0;}' | g++ -m32 -x c++ - -c -o /dev/null 2>/dev/null ||
  die "g++ cannot compile 32-bit code (Debian: apt-get install g++-multilib)"

work=$(mktemp -d "${TMPDIR:-/tmp}/dosgame.XXXXXX")
trap 'rm -rf "$work"' EXIT
objects=
n=0
for source in $sources; do
  n=$((n + 1))
  object="$work/$n.o"
  # shellcheck disable=SC2046
  g++ $(cat "$kit/cxxflags.txt") -nostdinc -isystem "$kit/include" \
    -isystem "$(g++ -print-file-name=include)" -c "$source" -o "$object"
  objects="$objects $object"
done

# Linked at two bases (the image tool takes the words that differ as the relocations), refused
# if the compiler used an instruction the 386 does not have, then put behind the loader.
link() {
  # shellcheck disable=SC2086
  ld -m elf_i386 -nostdlib --no-warn-rwx-segments --defsym=BASE="$1" -T "$kit/link.ld" -o "$2" \
    "$kit/entry.o" $objects "$kit/libzentar-dos.a" "$(g++ -m32 -print-libgcc-file-name)"
}
delta=0x01000040
link 0 "$work/image.0.elf"
link $delta "$work/image.1.elf"
if objdump -d "$work/image.0.elf" |
  grep -Eq '\s(cmov[a-z]*|fcmov[a-z]*|f[u]?comip?|bswap|cmpxchg[0-9a-z]*|xadd|rdtsc|cpuid|endbr32)(\s|$)'; then
  die "the compiled game uses instructions beyond the 386"
fi
objcopy -O binary "$work/image.0.elf" "$work/image.0.bin"
objcopy -O binary "$work/image.1.elf" "$work/image.1.bin"
mkdir -p "$out"
"$kit/mkimage" "$out/$name.EXE" "$kit/loader.bin" "$work/image.0.bin" "$work/image.1.bin" $delta
for file in $data; do
  cp "$file" "$out/$(basename "$file" | tr a-z A-Z)"
done
echo "dosgame.sh: $out/$name.EXE"
