#!/usr/bin/env bash
# The project's test command: the C++ suites through CMake/CTest, then every
# cargo test (integration programs and compile-fail cases).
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

section "All tests passed"
