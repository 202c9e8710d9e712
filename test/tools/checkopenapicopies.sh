#!/usr/bin/env bash
# Checks how the Graph API models sit in the two libraries: each holds its own
# copy, neither exports it, and only the sync library has the drive list.
# Usage: checkopenapicopies.sh <sync-library> <ui-library>
set -u
sync=${1:?usage: checkopenapicopies.sh <sync-library> <ui-library>}
ui=${2:?usage: checkopenapicopies.sh <sync-library> <ui-library>}

status=0
fail() { echo "$1"; status=1; }

for lib in "$sync" "$ui"; do
  [ -f "$lib" ] || { echo "no such library: $lib"; exit 2; }
  # The models' own symbols; a function of ours that takes a model as an argument is not one.
  exported=$(nm -D -C --defined-only "$lib" | grep -cE '^[0-9a-f]* *[A-Za-z] ((typeinfo|typeinfo name|vtable|VTT|guard variable) for )?OpenAPI::' || true)
  [ "$exported" -eq 0 ] || fail "$lib exports $exported Graph API model symbols"
  nm -C "$lib" | grep -q 'OpenAPI::OAIQuota::getTotal() const' \
    || fail "$lib holds no copy of the models"
done
nm -C "$sync" | grep -q 'OpenAPI::OAICollection_of_drives::getValue() const' \
  || fail "$sync holds no drive list"
if nm -C "$ui" | grep -q 'OpenAPI::OAICollection_of_drives::'; then
  fail "$ui holds the drive list"
fi
[ $status -eq 0 ] && echo "Graph API models: one hidden copy in each library"
exit $status
