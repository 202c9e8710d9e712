#!/bin/sh
# Compiler launcher: compiles through ccache, except a precompiled header.
# ccache treats every checkout as one tree (paths relative to the source
# directory), but a precompiled header keeps the absolute paths of the headers
# it was made from: one taken from another checkout's compile sends the
# compiler's memory use through the roof. Objects are safe to share.
# Usage: ccache-launcher.sh <ccache> <compiler> <arguments...>
ccache=$1
shift
for arg in "$@"; do
    case $arg in
    *.gch | *.pch) exec "$@" ;;
    esac
done
exec "$ccache" "$@"
