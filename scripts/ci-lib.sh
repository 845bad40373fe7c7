# What the ci-* scripts share, sourced by them (. scripts/ci-lib.sh from the tree's root):
#   jobs                 JOBS, or the processor count: how many compile or test jobs at once
#   ci_install_packages [GROUP...]
#                        the packages of .ci/packages (all, or those groups), through apt-get,
#                        when run as root on a Debian system; nothing otherwise
#   ci_build [--no-test] PRESET [BUILD_DIR] [TARGET...]
#                        configures BUILD_DIR from the preset of CMakePresets.json when it has
#                        no cache yet, builds it (or the targets given), then runs its tests
# shellcheck shell=sh

jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

ci_install_packages() {
  [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1 || return 0
  packages=$(
    if [ $# -eq 0 ]; then
      sed -n 's/^[a-z]*: *//p' .ci/packages
    else
      for group in "$@"; do sed -n "s/^$group: *//p" .ci/packages; done
    fi | tr '\n' ' ')
  export DEBIAN_FRONTEND=noninteractive
  # shellcheck disable=SC2086
  apt-get install -y --no-install-recommends $packages \
    || { apt-get update && apt-get install -y --no-install-recommends $packages; }
}

ci_build() {
  test=yes
  if [ "$1" = --no-test ]; then
    test=
    shift
  fi
  preset=$1
  dir=${2:-}
  [ $# -ge 2 ] && shift 2 || shift $#
  if [ -z "$dir" ]; then
    echo "ci_build: no build directory for preset $preset" >&2
    return 2
  fi
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake --preset "$preset" -B "$dir"
  fi
  if [ $# -eq 0 ]; then
    cmake --build "$dir" -j "$jobs"
  else
    cmake --build "$dir" -j "$jobs" --target "$@"
  fi
  if [ -n "$test" ]; then
    ctest --test-dir "$dir" --output-on-failure -j "$jobs"
  fi
}
