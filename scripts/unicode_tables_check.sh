#!/usr/bin/env bash
# Checks the committed Unicode tables of the lexer (src/devkit/unicode_tables.cpp):
# tools/gen_unicode_tables.py regenerates them into a temporary file, which
# must equal the committed one. The tables follow the Unicode version of the
# host's Python; under another version than the one the committed tables
# were generated from, the script refuses and this check says it skipped.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
committed="$root/src/devkit/unicode_tables.cpp"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

status=0
python3 "$root/tools/gen_unicode_tables.py" "$work/unicode_tables.cpp" 2>"$work/stderr" || status=$?
case "$status" in
  0) ;;
  3)
    echo "unicode tables: skipped: $(cat "$work/stderr")"
    exit 0
    ;;
  *)
    cat "$work/stderr" >&2
    echo "error: tools/gen_unicode_tables.py failed (status $status)" >&2
    exit 1
    ;;
esac
if ! diff -u "$committed" "$work/unicode_tables.cpp" >"$work/diff"; then
  head -n 40 "$work/diff" >&2
  echo "error: src/devkit/unicode_tables.cpp differs from what tools/gen_unicode_tables.py writes (diff above)" >&2
  exit 1
fi
echo "unicode tables: src/devkit/unicode_tables.cpp is what tools/gen_unicode_tables.py writes (Unicode $(python3 -c 'import unicodedata; print(unicodedata.unidata_version)'))"
