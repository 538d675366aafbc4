#!/usr/bin/env bash
# Rewrites the golden files from what the current sources produce, for review
# in `git diff`: the expansions (tests/expand/*.expanded), the parser dumps
# (tests/dump/*.dump) and the compile-fail diagnostics (tests/ui/*.stderr).
# Only files whose content changed are written. It is the tests themselves
# run with QUORVEL_BLESS=1; without it they write nothing into the sources.
#
#   QUORVEL_BUILD_DIR   the CMake build folder (default build; configured as
#                       Release when it has no configuration yet)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
build_dir="${QUORVEL_BUILD_DIR:-build}"
jobs="$(nproc 2>/dev/null || echo 4)"

# The golden-file tests are part of the test suites, which a build folder
# configured without them lacks.
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DQUORVEL_BUILD_TESTS=ON
else
  cmake -B "$build_dir" -DQUORVEL_BUILD_TESTS=ON
fi
cmake --build "$build_dir" -j "$jobs" --target quorvel-expand quorvel_dump_golden
QUORVEL_BLESS=1 ctest --test-dir "$build_dir" -R '^quorvel_(expand|dump)_golden_' --output-on-failure
QUORVEL_BLESS=1 cargo test --offline --test ui
git status --short -- tests/expand tests/dump tests/ui
