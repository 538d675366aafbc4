#!/usr/bin/env bash
# The project's test command: the C++ suites through CMake/CTest, every cargo
# test (integration programs and compile-fail cases), the corpus round trip
# and expansion checks, the lint check of generated code, the sanitizer runs
# and a short fuzzing run (QUORVEL_FUZZ_SECONDS per target, default 30).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
jobs="$(nproc 2>/dev/null || echo 4)"
build_dir="${QUORVEL_BUILD_DIR:-build}"

section() {
  printf '\n==== %s ====\n' "$1"
}

section "C++ core: configure (${build_dir}, Release)"
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release

section "C++ core: build"
cmake --build "$build_dir" -j "$jobs"

section "C++ core: tests"
ctest --test-dir "$build_dir" --output-on-failure -j "$jobs"

section "Rust: cargo test"
cargo test --offline

section "Corpus: round trip of real Rust code"
QUORVEL_ROUNDTRIP="$build_dir/quorvel-roundtrip" QUORVEL_CORPUS_OUT="$build_dir/corpus" \
  bash scripts/corpus_roundtrip.sh --expect-pass tests/corpus/roundtrip_pass.txt

section "Corpus: expansion of every trait and trait impl"
QUORVEL_CORPUS_EXPAND="$build_dir/quorvel-corpus-expand" QUORVEL_CORPUS_OUT="$build_dir/corpus" \
  bash scripts/corpus_expand.sh

section "Lint cleanliness of generated code"
QUORVEL_LINT_TARGET_DIR="$build_dir/lint-crate-target" bash scripts/lint_check.sh

section "Sanitizers: ASan + UBSan (tests, corpus tools), TSan (concurrency)"
QUORVEL_SANITIZE_BUILD_DIR="$build_dir/sanitize" QUORVEL_CORPUS_CACHE="$build_dir/corpus" \
  bash scripts/sanitize.sh

section "Fuzzing: each target for ${QUORVEL_FUZZ_SECONDS:-30} s"
QUORVEL_FUZZ_BUILD_DIR="$build_dir/fuzz" bash scripts/fuzz.sh "${QUORVEL_FUZZ_SECONDS:-30}"

section "All tests passed"
