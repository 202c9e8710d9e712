#!/usr/bin/env bash
# Fails when a lower folder of src/ includes a header of a folder above it.
# Libraries depend downwards only: gui -> libsync -> resources -> common/csync;
# the plug-ins sit below gui. Usage: checkincludedirection.sh <src-dir>
set -u
src=${1:?usage: checkincludedirection.sh <src-dir>}
[ -d "$src" ] || { echo "no such folder: $src" >&2; exit 2; }

# folder -> folders it must not include from
declare -A forbidden=(
  [common]="libsync resources gui"
  [csync]="libsync resources gui"
  [libsync]="gui"
  [resources]="libsync gui"
  [plugins]="gui"
)

status=0
for folder in "${!forbidden[@]}"; do
  [ -d "$src/$folder" ] || continue
  alternatives=$(printf '%s|' ${forbidden[$folder]})
  alternatives=${alternatives%|}
  while IFS= read -r hit; do
    [ -n "$hit" ] || continue
    echo "include against the direction of dependencies: $hit"
    status=1
  done < <(grep -rnE --include='*.cpp' --include='*.c' --include='*.h' --include='*.h.in' \
             "^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<](${alternatives})/" "$src/$folder")
done
if [ $status -eq 0 ]; then
  echo "include direction: no offending line below $src"
fi
exit $status
