#!/usr/bin/env bash
# Round-trips the Rust sources of the pinned corpus through the core's lexer,
# parser and printer. Any file that fails fails the check.
#
# The corpus is the crates listed in tests/corpus/crates.txt, read from the
# local cargo registry; every listed crate must be there (scripts/test.sh installs
# them). The files checked are those that rustc itself accepts as a crate
# root: each .rs file is checked with `rustc +nightly -Zparse-crate-root-only`
# (a stable rustc with RUSTC_BOOTSTRAP=1 when there is no nightly), trying
# editions 2021, 2018 and 2015 in turn. The accepted list (edition and path
# per line) is cached in $out/accepted.txt, keyed on the files' paths, sizes
# and times and on the rustc version, so a second run skips the check.
#
# Usage: scripts/corpus_roundtrip.sh [--expect-pass FILE] [--write-pass FILE]
#   --expect-pass FILE  the paths listed there must be among the files that
#                       round-trip (the check's scope cannot shrink unseen)
#   --write-pass FILE   writes the paths that round-tripped
# Environment:
#   QUORVEL_CORPUS_ROOT    registry to read (default /usr/share/cargo/registry)
#   QUORVEL_CORPUS_CRATES  crate list (default tests/corpus/crates.txt)
#   QUORVEL_ROUNDTRIP      the tool (default build/quorvel-roundtrip, built if missing)
#   QUORVEL_CORPUS_OUT     cache and report folder (default build/corpus)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
registry="${QUORVEL_CORPUS_ROOT:-/usr/share/cargo/registry}"
crates="${QUORVEL_CORPUS_CRATES:-$root/tests/corpus/crates.txt}"
out="${QUORVEL_CORPUS_OUT:-$root/build/corpus}"
tool="${QUORVEL_ROUNDTRIP:-$root/build/quorvel-roundtrip}"
jobs="$(nproc 2>/dev/null || echo 4)"

# The pinned crate folders, each of which must exist.
missing=()
crate_dirs=()
while read -r crate; do
  if [ -d "$registry/$crate" ]; then
    crate_dirs+=("$registry/$crate")
  else
    missing+=("$crate")
  fi
done < <(grep -v '^#' "$crates" | grep -v '^[[:space:]]*$')
if [ "${#missing[@]}" -ne 0 ]; then
  echo "corpus: ${#missing[@]} crates of $crates are missing from $registry (scripts/test.sh installs them):" >&2
  printf '  %s\n' "${missing[@]}" >&2
  exit 1
fi

# The judge: a nightly rustc, else a stable one allowed its -Z flags.
if rustc +nightly --version >/dev/null 2>&1; then
  judge="rustc +nightly"
elif rustc --version >/dev/null 2>&1; then
  judge="env RUSTC_BOOTSTRAP=1 rustc"
else
  echo "corpus: no rustc to tell which files are Rust" >&2
  exit 1
fi
export judge
mkdir -p "$out"

if [ ! -x "$tool" ]; then
  echo "corpus: building quorvel-roundtrip"
  cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$root/build" --target quorvel-roundtrip -j "$jobs" >/dev/null
fi

find "${crate_dirs[@]}" -name '*.rs' -type f | LC_ALL=C sort >"$out/files.txt"

# The cache key: every file's path, size and modification time, and the
# compiler that judged them.
key="$( (xargs -d '\n' stat -c '%n %s %Y' <"$out/files.txt";
         echo "$judge"; $judge --version) | sha256sum | cut -d' ' -f1)"

accept_one() {
  # Prints "EDITION PATH" for the first edition under which rustc parses PATH.
  local file="$1" edition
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
  tr '\n' '\0' <"$out/files.txt" |
    xargs -0 -n 1 -P "$jobs" bash -c 'accept_one "$1"' _ |
    LC_ALL=C sort -k2 >"$out/accepted.txt.new"
  rm -rf "$tmp"
  mv "$out/accepted.txt.new" "$out/accepted.txt"
  echo "$key" >"$out/accepted.key"
fi

total="$(wc -l <"$out/files.txt")"
accepted="$(wc -l <"$out/accepted.txt")"
echo "corpus: ${#crate_dirs[@]} crates, $total .rs files, $accepted accepted by rustc"
for edition in 2021 2018 2015; do
  echo "corpus: edition $edition: $(grep -c "^$edition " "$out/accepted.txt" || true)"
done

status=0
"$tool" "$@" --list "$out/accepted.txt" >"$out/report.txt" || status=$?
grep -v '^throughput\|^nodes:\|^files:' "$out/report.txt" | head -n 50 || true
grep '^throughput\|^nodes:\|^files:' "$out/report.txt"
echo "corpus: full report in $out/report.txt"
[ "$status" -eq 0 ] || echo "corpus: round trip FAILED" >&2
exit "$status"
