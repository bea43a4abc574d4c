#!/usr/bin/env bash
# timed-stage.sh [--first] FILE STAGE COMMAND...: runs COMMAND and appends
# "STAGE SECONDS" (its wall time) to FILE; --first starts FILE anew. Exits
# with COMMAND's code. Runs before Python is installed, hence bash.
set -uo pipefail
first=0
if [ "${1:-}" = --first ]; then first=1; shift; fi
file=$1 stage=$2
shift 2
mkdir -p "$(dirname "$file")"
[ "$first" -eq 1 ] && : >"$file"
started=$(date +%s.%N)
"$@"
code=$?
ended=$(date +%s.%N)
awk -v stage="$stage" -v a="$started" -v b="$ended" 'BEGIN { printf "%s %.1f\n", stage, b - a }' >>"$file"
exit $code
