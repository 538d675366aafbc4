#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ (clang, with AddressSanitizer, UBSan
# and leak detection) and runs each for a bounded time, all three in parallel.
# Fails when a target finds a crash, a timeout (10 s per input), a leak or an
# out-of-memory (2 GB); the input that did it is kept in
# $build/artifacts/<target>/ (copy it to fuzz/regressions/<target>/ once
# fixed, named after what it broke).
#
# Usage: scripts/fuzz.sh [SECONDS_PER_TARGET]   (default 60)
# Environment:
#   QUORVEL_FUZZ_BUILD_DIR  build and work folder (default build/fuzz); the
#                           corpus each run grows stays in $build/corpus/
#   QUORVEL_FUZZ_WORKERS    parallel fuzzing processes per target (default 1)
#   QUORVEL_CORPUS_ROOT     registry to sample seeds from
#                           (default /usr/share/cargo/registry)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
build="${QUORVEL_FUZZ_BUILD_DIR:-$root/build/fuzz}"
workers="${QUORVEL_FUZZ_WORKERS:-1}"
registry="${QUORVEL_CORPUS_ROOT:-/usr/share/cargo/registry}"
jobs="$(nproc 2>/dev/null || echo 4)"
targets=(lexer c_entry pipeline)

case "$seconds" in
  '' | *[!0-9]*) echo "usage: scripts/fuzz.sh [SECONDS_PER_TARGET]" >&2; exit 2 ;;
esac
if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ is needed for libFuzzer" >&2
  exit 1
fi

echo "fuzz: building the targets in $build"
CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUORVEL_FUZZ=ON -DQUORVEL_SANITIZE=ON -DQUORVEL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target quorvel-fuzz-seeds \
  "${targets[@]/#/quorvel-fuzz-}" >/dev/null

# Seeds: the annotated examples and tests, small trait and impl snippets, and
# every 25th file of the registry. The seed tool cuts every trait and trait
# impl out of them; the regression cases are seeds too.
seed_files=()
while IFS= read -r f; do seed_files+=("$f"); done < <(
  find "$root/tests" "$root/examples" "$root/fuzz/seeds" -name '*.rs' -type f | LC_ALL=C sort
  if [ -d "$registry" ]; then
    find "$registry" -name '*.rs' -type f | LC_ALL=C sort | awk 'NR % 25 == 0'
  fi)
rm -rf "$build/seeds"
ASAN_OPTIONS=detect_leaks=0 "$build/quorvel-fuzz-seeds" "$build/seeds" "${seed_files[@]}"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
mkdir -p "$build/logs"
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t" "$build/artifacts/$t"
  rm -f "$build/artifacts/$t"/*
  fork=()
  [ "$workers" -gt 1 ] && fork=("-fork=$workers")
  "$build/quorvel-fuzz-$t" ${fork[@]+"${fork[@]}"} "$build/corpus/$t" "$build/seeds/$t" \
    "$root/fuzz/regressions/$t" -dict="$root/fuzz/rust.dict" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=16384 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/$t/" \
    >"$build/logs/$t.log" 2>&1 &
  pids+=("$!")
done

status=0
for i in "${!targets[@]}"; do
  t="${targets[$i]}"
  rc=0
  wait "${pids[$i]}" || rc=$?
  log="$build/logs/$t.log"
  if [ "$workers" -gt 1 ]; then
    # Fork mode: the progress lines count the executions of all workers.
    execs="$(grep -aoE '^#[0-9]+:' "$log" | tail -n 1 | tr -d '#:')"
  else
    execs="$(grep -ao 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -n 1)"
  fi
  cov="$(grep -aoE 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -n 1)"
  corpus="$(find "$build/corpus/$t" -type f | wc -l)"
  artifacts="$(find "$build/artifacts/$t" -type f | wc -l)"
  echo "fuzz: $t: ${execs:-0} executions in ${seconds}s, ${cov:-no coverage line}, corpus $corpus inputs, exit $rc"
  if [ "$rc" -ne 0 ] || [ "$artifacts" -ne 0 ]; then
    status=1
    echo "fuzz: $t FAILED; log $log" >&2
    grep -aE 'ERROR|SUMMARY|fuzz [a-z_]+:|Test unit written' "$log" | head -n 20 >&2 || true
    find "$build/artifacts/$t" -type f | sed 's/^/  artifact: /' >&2
  fi
done
exit "$status"
