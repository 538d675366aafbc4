#!/usr/bin/env bash
# Round-trips the Rust sources of the local cargo registry through the core's
# lexer, parser and printer.
#
# The denominator is the files that rustc itself accepts as a crate root:
# each .rs file is checked with `rustc +nightly -Zparse-crate-root-only`
# (a stable rustc with RUSTC_BOOTSTRAP=1 when there is no nightly), trying
# editions 2021, 2018 and 2015 in turn. The accepted list (edition and
# path per line) is cached in $out/accepted.txt, keyed on the registry's file
# list, sizes and times and on the rustc version, so a second run skips the
# check.
#
# Usage: scripts/corpus_roundtrip.sh [--expect-pass FILE] [--write-pass FILE]
# Environment:
#   QUORVEL_CORPUS_ROOT  registry to read (default /usr/share/cargo/registry)
#   QUORVEL_ROUNDTRIP    the tool (default build/quorvel-roundtrip, built if missing)
#   QUORVEL_CORPUS_OUT   cache and report folder (default build/corpus)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
registry="${QUORVEL_CORPUS_ROOT:-/usr/share/cargo/registry}"
out="${QUORVEL_CORPUS_OUT:-$root/build/corpus}"
tool="${QUORVEL_ROUNDTRIP:-$root/build/quorvel-roundtrip}"
jobs="$(nproc 2>/dev/null || echo 4)"

if [ ! -d "$registry" ]; then
  echo "corpus: no registry at $registry; nothing to check"
  exit 0
fi
# The judge: a nightly rustc, else a stable one allowed its -Z flags, else
# none (then every file is an input, and only --expect-pass decides).
if rustc +nightly --version >/dev/null 2>&1; then
  judge="rustc +nightly"
elif rustc --version >/dev/null 2>&1; then
  judge="env RUSTC_BOOTSTRAP=1 rustc"
else
  judge=""
  echo "corpus: no rustc found; every .rs file is taken as accepted" >&2
fi
export judge
mkdir -p "$out"

if [ ! -x "$tool" ]; then
  echo "corpus: building quorvel-roundtrip"
  cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$root/build" --target quorvel-roundtrip -j "$jobs" >/dev/null
fi

# The cache key: every file's path, size and modification time, and the
# compiler that judged them.
key="$( (find "$registry" -name '*.rs' -type f -printf '%P %s %T@\n' | LC_ALL=C sort;
         echo "$judge"; [ -z "$judge" ] || $judge --version) | sha256sum | cut -d' ' -f1)"

accept_one() {
  # Prints "EDITION PATH" for the first edition under which rustc parses PATH.
  local file="$1" edition
  if [ -z "$judge" ]; then
    echo "2021 $file"
    return 0
  fi
  for edition in 2021 2018 2015; do
    if $judge --edition "$edition" -Zparse-crate-root-only \
         --out-dir "$tmp" "$file" >/dev/null 2>&1; then
      echo "$edition $file"
      return 0
    fi
  done
  return 0
}
export -f accept_one

if [ "$(cat "$out/accepted.key" 2>/dev/null)" != "$key" ] || [ ! -f "$out/accepted.txt" ]; then
  echo "corpus: checking which files rustc accepts ($jobs jobs)"
  tmp="$(mktemp -d)"
  export tmp
  find "$registry" -name '*.rs' -type f -print0 | LC_ALL=C sort -z |
    xargs -0 -n 1 -P "$jobs" bash -c 'accept_one "$1"' _ |
    LC_ALL=C sort -k2 >"$out/accepted.txt.new"
  rm -rf "$tmp"
  mv "$out/accepted.txt.new" "$out/accepted.txt"
  echo "$key" >"$out/accepted.key"
fi

total="$(find "$registry" -name '*.rs' -type f | wc -l)"
accepted="$(wc -l <"$out/accepted.txt")"
echo "corpus: $total .rs files, $accepted accepted by rustc"
for edition in 2021 2018 2015; do
  echo "corpus: edition $edition: $(grep -c "^$edition " "$out/accepted.txt" || true)"
done

status=0
"$tool" "$@" --list "$out/accepted.txt" >"$out/report.txt" || status=$?
grep -v '^throughput\|^nodes:\|^files:' "$out/report.txt" | head -n 50 || true
grep '^throughput\|^nodes:\|^files:' "$out/report.txt"
echo "corpus: full report in $out/report.txt"
exit "$status"
