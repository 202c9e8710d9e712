#!/usr/bin/env bash
# Builds the client, its plug-ins and the demo's two helper programs (not the
# tests) and starts it. Arguments go to the client (try --help).
# Without a display the client runs under a virtual X server.
#
#   run-client.sh --demo
# tries the client without a server of your own: a local test server with a
# small demo tree over HTTPS, and the client with one account and one sync
# folder on it, both in a run directory of their own (your settings, keyring
# entries and autostart entries stay untouched). The folder fills from the
# server; a file dropped into it appears on the server. Ctrl+C (or
# "pavoro --quit" with the run's environment) ends both.
# VX_DEMO_DIR chooses the run directory (default: a new one under $TMPDIR);
# VX_NO_BUILD=1 skips the build.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${VX_BUILD_DIR:-$here/build}

start_client() {
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    xvfb-run -a "$build/bin/pavoro" "$@"
  else
    "$build/bin/pavoro" "$@"
  fi
}

has_secret_service() {
  [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || return 1
  local names
  names=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.ListNames 2>/dev/null; \
          dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.ListActivatableNames 2>/dev/null) || true
  grep -q '"org.freedesktop.secrets"' <<<"$names"
}

# The demo itself, on a session bus with a Secret Service. The exit trap ends
# the server, so its process id is global.
run_demo() {
  local run=$1
  "$build/bin/vx-testserver" --account --user demo --tls-port 0 0 "$run/server" >"$run/server.json" 2>"$run/server.log" &
  server_pid=$!
  trap 'kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true' EXIT
  for _ in $(seq 300); do
    # The ready line is whole once it ends with its line feed.
    if [ -s "$run/server.json" ] && [ -z "$(tail -c 1 "$run/server.json")" ]; then break; fi
    if ! kill -0 "$server_pid" 2>/dev/null; then
      echo "The test server did not start:" >&2
      cat "$run/server.log" >&2
      exit 1
    fi
    sleep 0.1
  done
  if ! "$build/bin/vx-clientsetup" "$run/server.json" "$run/Demo" >/dev/null 2>"$run/setup.log"; then
    cat "$run/setup.log" >&2
    exit 1
  fi
  echo "Demo folder: $run/Demo (server files: $run/server). Ctrl+C ends the demo."
  start_client --logfile "$run/pavoro.log"
}

if [ "${1:-}" = "--demo-session" ]; then
  # Re-entered on a private session bus: unlock a keyring of the run's own.
  printf 'pavoro-demo' | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
  run_demo "$2"
  exit $?
fi

if [ "${VX_NO_BUILD:-}" != 1 ]; then
  VX_BUILD_TARGETS=vx_client bash "$here/scripts/build.sh"
fi

if [ "${1:-}" != "--demo" ]; then
  start_client "$@"
  exit $?
fi

run=${VX_DEMO_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/pavoro-demo.XXXXXX")}
mkdir -p "$run"
chmod 0700 "$run"
mkdir -p "$run/server/Photos" "$run/server/Documents" "$run/data" "$run/config" "$run/cache" "$run/state" "$run/runtime"
chmod 0700 "$run/runtime"
printf 'Welcome to the Pavoro demo.\nThis file came from the test server.\n' >"$run/server/Welcome.txt"
printf 'Files you drop into the demo folder appear in the server directory.\n' >"$run/server/Documents/Read me.txt"
printf 'a small picture stands in here\n' >"$run/server/Photos/holiday.txt"
# Settings, logs, the keyring of a new session and the autostart entry of the
# first run all go into the run directory, never into the user's own.
export XDG_DATA_HOME="$run/data" XDG_CONFIG_HOME="$run/config" XDG_CACHE_HOME="$run/cache" \
       XDG_STATE_HOME="$run/state" XDG_RUNTIME_DIR="$run/runtime"

if has_secret_service; then
  run_demo "$run"
else
  exec dbus-run-session -- bash "$0" --demo-session "$run"
fi
