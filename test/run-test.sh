#!/usr/bin/env bash
# Runs one test program in an environment of its own: a fresh HOME, XDG
# directories and TMPDIR, the offscreen platform and a UTF-8 C locale.
#   run-test.sh [--keyring] <program> [arguments...]
# --keyring runs it on a private D-Bus session with an unlocked gnome-keyring
# (the Secret Service that the credential store talks to).
set -u

keyring=0
if [ "${1:-}" = "--keyring" ]; then
  keyring=1
  shift
fi

base=$(mktemp -d "${VX_TEST_ROOT:-/tmp}/vxtest.XXXXXX") || exit 1
cleanup() { rm -rf "$base"; }
trap cleanup EXIT

mkdir -p "$base/home" "$base/config" "$base/data" "$base/cache" "$base/state" "$base/tmp" "$base/runtime"
chmod 0700 "$base/runtime"
# Unprivileged child processes (setpriv) of a test must reach its files.
chmod 0755 "$base" "$base/home"
chmod 1777 "$base/tmp"

export HOME="$base/home"
export XDG_CONFIG_HOME="$base/config"
export XDG_DATA_HOME="$base/data"
export XDG_CACHE_HOME="$base/cache"
export XDG_STATE_HOME="$base/state"
export XDG_RUNTIME_DIR="$base/runtime"
export TMPDIR="$base/tmp"
export LC_ALL=C.UTF-8
export LANG=C.UTF-8
export QT_QPA_PLATFORM=offscreen
# VX_TEST_SCREEN=<width>x<height> gives the offscreen platform one screen of that
# size in place of its default 800 x 800 one.
if [ -n "${VX_TEST_SCREEN:-}" ]; then
  screen_width=${VX_TEST_SCREEN%x*}
  screen_height=${VX_TEST_SCREEN#*x}
  printf '{"screens":[{"name":"vxtest","x":0,"y":0,"width":%d,"height":%d,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]}\n' \
    "$screen_width" "$screen_height" >"$base/screens.json" || exit 1
  export QT_QPA_PLATFORM="offscreen:configfile=$base/screens.json"
fi
# QML views draw with the software renderer: pictures need no GL driver.
export QT_QUICK_BACKEND=software
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS

# A registration made with XVFB runs on a virtual X server of its own.
if [ "${VX_TEST_XVFB:-0}" = 1 ]; then
  export QT_QPA_PLATFORM=xcb
  xvfb-run -a -s "-screen 0 1280x800x24" "$@"
  exit $?
fi

if [ "$keyring" = 1 ]; then
  dbus-run-session -- bash -c '
    printf "vxtest" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
    "$@"' vx-keyring "$@"
  exit $?
fi

"$@"
