#!/usr/bin/env bash
# Builds everything (the client, the test programs, the fuzz targets and the
# bench programs) and runs every test. Extra arguments go to ctest
# (for example: -R testjournal).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${VX_BUILD_DIR:-$here/build}
jobs=${VX_JOBS:-$(nproc)}

bash "$here/scripts/build.sh"
cd "$build"
ctest --output-on-failure -j "$jobs" "$@"
