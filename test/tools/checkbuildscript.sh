#!/usr/bin/env bash
# scripts/build.sh configures on its first run, and again on every run that is
# given options; a run without options only builds. cmake is replaced by a
# recorder, so nothing is really configured or built.
#   checkbuildscript.sh <source-root>
set -euo pipefail
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
cat > "$work/bin/cmake" <<'RECORDER'
#!/usr/bin/env bash
if [ "$1" = "--build" ]; then
  echo "build" >> "$VX_CALLS"
  exit 0
fi
echo "configure $*" >> "$VX_CALLS"
while [ $# -gt 0 ]; do
  if [ "$1" = "-B" ]; then mkdir -p "$2" && touch "$2/build.ninja"; fi
  shift
done
RECORDER
chmod +x "$work/bin/cmake"

run() {
  PATH="$work/bin:$PATH" VX_CALLS="$work/calls" VX_BUILD_DIR="$work/build" VX_JOBS=1 bash "$root/scripts/build.sh" "$@"
}
run
run
run -DVX_EXAMPLE=1
run

expected="configure -S $root -B $work/build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
build
build
configure -S $root -B $work/build -DVX_EXAMPLE=1
build
build"
if [ "$(cat "$work/calls")" != "$expected" ]; then
  echo "build.sh called cmake as:"
  cat "$work/calls"
  echo "expected:"
  echo "$expected"
  exit 1
fi
echo "build.sh configures when it should"
