#!/usr/bin/env bash
# Configures and builds the client and its tests in ./build (or $VX_BUILD_DIR).
#   build.sh [cmake options...]
# VX_BUILD_TARGETS names the targets to build (default: all of them).
# The first run configures; a later run configures again only when it is given
# options, which then add to (or change) the ones the build directory has.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${VX_BUILD_DIR:-$here/build}
jobs=${VX_JOBS:-$(nproc)}

bash "$here/scripts/install-deps.sh"

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
elif [ $# -gt 0 ]; then
  cmake -S "$here" -B "$build" "$@"
fi
targets=()
if [ -n "${VX_BUILD_TARGETS:-}" ]; then
  read -r -a names <<<"$VX_BUILD_TARGETS"
  targets=(--target "${names[@]}")
fi
cmake --build "$build" -j "$jobs" "${targets[@]}"
