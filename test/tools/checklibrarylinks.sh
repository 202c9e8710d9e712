#!/usr/bin/env bash
# Names every file given that links the user-interface library: the libraries
# below it (sync, resources, common) stand on their own, and a link upwards
# would tie them to the windows they serve.
#   checklibrarylinks.sh <library or program file>...
set -euo pipefail
failed=0
for library in "$@"; do
    if [ ! -f "$library" ]; then
        echo "$library: no such file"
        failed=1
        continue
    fi
    needed=$(readelf -d "$library" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
    if [ -z "$needed" ]; then
        echo "$library: readelf lists no libraries it needs"
        failed=1
        continue
    fi
    while read -r name; do
        case "$name" in
            libtessarynGui.so*)
                echo "$library links $name"
                failed=1
                ;;
        esac
    done <<<"$needed"
done
if [ "$failed" -eq 0 ]; then
    echo "no library below the user interface links it: $*"
fi
exit "$failed"
