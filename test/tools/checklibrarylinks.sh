#!/usr/bin/env bash
# Names every library given that links a Qt library of the user interface
# (Widgets, QML, Quick and what stands on them): the libraries below the
# user-interface library are loaded by a process that only syncs, which would
# carry those libraries' pages for nothing.
#   checklibrarylinks.sh <library file>...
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
            libQt6Widgets.so* | libQt6Qml*.so* | libQt6Quick*.so* | libQt6OpenGL*.so* | libtessarynGui.so*)
                echo "$library links $name"
                failed=1
                ;;
        esac
    done <<<"$needed"
done
if [ "$failed" -eq 0 ]; then
    echo "no library below the user interface links its Qt libraries: $*"
fi
exit "$failed"
