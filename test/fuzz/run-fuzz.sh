#!/usr/bin/env bash
# A short, bounded fuzzing run over the seed corpus; new inputs go to a scratch
# folder, never into the seeds. The run stops after <runs> inputs or 150 s,
# whichever comes first, so a loaded machine shortens it instead of timing out.
# Usage: run-fuzz.sh <fuzzer> <seed-folder> <runs> [<dictionary>] (default: openapi.dict)
set -euo pipefail
fuzzer=${1:?usage: run-fuzz.sh <fuzzer> <seed-folder> <runs>}
seeds=${2:?usage: run-fuzz.sh <fuzzer> <seed-folder> <runs>}
runs=${3:?usage: run-fuzz.sh <fuzzer> <seed-folder> <runs>}
dictionary=${4:-$seeds/../openapi.dict}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$fuzzer" -runs="$runs" -max_len=4096 -max_total_time=150 -seed=1 -dict="$dictionary" "$scratch" "$seeds"
