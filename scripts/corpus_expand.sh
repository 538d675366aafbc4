#!/usr/bin/env bash
# Puts the corpus through the whole rewriting: in every file that rustc
# accepts, every trait definition and trait impl has its methods made `async`
# (those that are not `const` or `async` already) and is expanded as if
# annotated `#[quorvel]`; rustc's parser must then accept the expanded file
# under the file's own edition. Files of edition 2015 are left out: that
# edition has no `async fn` and no `async` blocks. Fails on any file that
# cannot be read or parsed, any expansion failure and any expanded file that
# rustc rejects.
#
# Needs the accepted-file list of the pinned corpus that
# scripts/corpus_roundtrip.sh caches in $QUORVEL_CORPUS_OUT/accepted.txt
# (run that script first).
# With --no-rustc only the expansion runs (the sanitizer build's check, where
# the release run has rustc read the same output). With --forward the items
# are expanded as if annotated `#[quorvel(forward)]` (into expanded-forward-*).
# Environment:
#   QUORVEL_CORPUS_EXPAND  the tool (default build/quorvel-corpus-expand)
#   QUORVEL_CORPUS_OUT     cache and report folder (default build/corpus)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${QUORVEL_CORPUS_OUT:-$root/build/corpus}"
tool="${QUORVEL_CORPUS_EXPAND:-$root/build/quorvel-corpus-expand}"
jobs="$(nproc 2>/dev/null || echo 4)"
accepted="$out/accepted.txt"
check_rustc=1
forward=()
variant=""
for arg in "$@"; do
  case "$arg" in
    --no-rustc) check_rustc=0 ;;
    --forward)
      forward=(--forward)
      variant="forward-"
      ;;
  esac
done

if [ ! -f "$accepted" ]; then
  echo "corpus-expand: no $accepted; run scripts/corpus_roundtrip.sh first" >&2
  exit 2
fi
if [ ! -x "$tool" ]; then
  cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$root/build" --target quorvel-corpus-expand -j "$jobs" >/dev/null
fi

status=0
rejected_total=0
for edition in 2021 2018; do
  dir="$out/expanded-$variant$edition"
  rm -rf "$dir"
  mkdir -p "$dir"
  grep "^$edition " "$accepted" >"$dir/paths.txt" || true
  [ -s "$dir/paths.txt" ] || continue
  echo "corpus-expand: edition $edition"
  "$tool" "$dir" "$dir/paths.txt" ${forward[@]+"${forward[@]}"} >"$dir/report.txt" || status=1
  grep -v '^files:' "$dir/report.txt" | head -n 20 || true
  grep '^files:' "$dir/report.txt"
  [ "$check_rustc" -eq 1 ] || continue
  export edition dir
  find "$dir" -name '*.rs' -print0 |
    xargs -0 -r -n 1 -P "$jobs" sh -c \
      'rustc +nightly --edition "$edition" -Zparse-crate-root-only --out-dir "$dir" "$1" \
         >/dev/null 2>"$1.err" || echo "$1"' _ >"$dir/rejected.txt"
  rejected="$(wc -l <"$dir/rejected.txt")"
  rejected_total=$((rejected_total + rejected))
  echo "corpus-expand: edition $edition: $(find "$dir" -name '*.rs' | wc -l) expanded files, $rejected rejected by rustc"
  while read -r name; do
    src="$(grep "^$(basename "$name") " "$dir/index.txt" | cut -d' ' -f2-)"
    echo "  rejected: $src"
    head -n 3 "$name.err" | sed 's/^/    /'
  done <"$dir/rejected.txt"
done
[ "$rejected_total" -eq 0 ] || status=1
[ "$status" -eq 0 ] || echo "corpus-expand: FAILED" >&2
exit "$status"
