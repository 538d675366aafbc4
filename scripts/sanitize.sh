#!/usr/bin/env bash
# Runs the C++ suites and the corpus tools under sanitizers; any report fails
# the run.
#
# 1. AddressSanitizer + UndefinedBehaviorSanitizer, leak detection on
#    (QUORVEL_SANITIZE=ON): every CTest test (the suites, the fuzz regression
#    replays, the golden expansion), then quorvel-roundtrip and
#    quorvel-corpus-expand over the registry corpus.
# 2. ThreadSanitizer (which cannot be combined with ASan): the concurrency
#    suite, many threads calling the C entry at once.
#
# The corpus step needs the list of files rustc accepts, which
# scripts/corpus_roundtrip.sh computes and caches; a cache in
# $QUORVEL_CORPUS_CACHE (default build/corpus) is reused.
#
# Environment:
#   QUORVEL_SANITIZE_BUILD_DIR  build folder (default build/sanitize); the TSan
#                               build goes to <that>-tsan
#   QUORVEL_SANITIZE_CXX        compiler (default clang++, else g++)
#   QUORVEL_CORPUS_CACHE        folder holding accepted.txt (default build/corpus)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
build="${QUORVEL_SANITIZE_BUILD_DIR:-$root/build/sanitize}"
tsan_build="$build-tsan"
cache="${QUORVEL_CORPUS_CACHE:-$root/build/corpus}"
jobs="$(nproc 2>/dev/null || echo 4)"
cxx="${QUORVEL_SANITIZE_CXX:-}"
if [ -z "$cxx" ]; then
  if command -v clang++ >/dev/null 2>&1; then cxx=clang++; else cxx=g++; fi
fi

section() {
  printf '\n==== sanitize: %s ====\n' "$1"
}

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:check_initialization_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

section "ASan + UBSan build ($cxx, $build)"
CXX="$cxx" cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_SANITIZE=ON -DQUORVEL_BUILD_TESTS=ON \
  >/dev/null
cmake --build "$build" -j "$jobs" >/dev/null

section "ASan + UBSan: tests"
ctest --test-dir "$build" --output-on-failure -j "$jobs"

section "ASan + UBSan: round trip of the corpus"
mkdir -p "$build/corpus"
if [ -f "$cache/accepted.txt" ] && [ -f "$cache/accepted.key" ]; then
  cp "$cache/accepted.txt" "$cache/accepted.key" "$build/corpus/"
fi
QUORVEL_ROUNDTRIP="$build/quorvel-roundtrip" QUORVEL_CORPUS_OUT="$build/corpus" \
  bash scripts/corpus_roundtrip.sh --expect-pass tests/corpus/roundtrip_pass.txt

section "ASan + UBSan: expansion of the corpus"
QUORVEL_CORPUS_EXPAND="$build/quorvel-corpus-expand" QUORVEL_CORPUS_OUT="$build/corpus" \
  bash scripts/corpus_expand.sh --no-rustc

section "TSan build ($cxx, $tsan_build)"
CXX="$cxx" cmake -S "$root" -B "$tsan_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_BUILD_TESTS=ON \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" >/dev/null
cmake --build "$tsan_build" -j "$jobs" --target quorvel_tests >/dev/null

section "TSan: concurrent calls of the C entry"
"$tsan_build/quorvel_tests" --gtest_filter='Concurrency.*'

section "sanitizer runs passed"
