#!/usr/bin/env bash
# Builds the client and starts it. Arguments go to the client (try --help).
# Without a display the client runs under a virtual X server.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${VX_BUILD_DIR:-$here/build}

bash "$here/scripts/build.sh"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a "$build/bin/pavoro" "$@"
fi
exec "$build/bin/pavoro" "$@"
