#!/usr/bin/env bash
# Compiles every C++ source of the core (src/core, what the macro ships, and
# src/devkit, what the tests and tools add) with each compiler a user may have,
# with warnings as errors: g++ and clang++ (syntax and semantic checks), and
# MinGW-w64's g++ for Windows (a full compile, so that the LLP64 data model,
# where `long` is 32 bits, and the Windows headers are seen by the code
# generator too). Then type-checks the build scripts' Windows-only code on
# this host.
#
#   QUORVEL_WARNINGS_DIR   work folder for the objects (default build/warnings)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
work="${QUORVEL_WARNINGS_DIR:-$root/build/warnings}"
jobs="$(nproc 2>/dev/null || echo 4)"
export QUORVEL_WARNING_FLAGS="-std=c++17 -Wall -Wextra -Wpedantic -Werror -I src/core -I src"
mapfile -t sources < <(find src/core src/devkit -name '*.cpp' | sort)

# compile_one COMPILER MODE OUT_DIR SOURCE: MODE is -fsyntax-only, or -c for
# an object in OUT_DIR.
compile_one() {
  local compiler="$1" mode="$2" out="$3/$(echo "$4" | tr / _).o"
  # shellcheck disable=SC2086 # the flags are words without spaces
  if [ "$mode" = -c ]; then
    "$compiler" $QUORVEL_WARNING_FLAGS -c "$4" -o "$out"
  else
    "$compiler" $QUORVEL_WARNING_FLAGS -fsyntax-only "$4"
  fi
}
export -f compile_one

# check NAME COMPILER MODE: every source with COMPILER, in parallel.
check() {
  local name="$1" compiler="$2" mode="$3"
  if ! command -v "$compiler" >/dev/null 2>&1; then
    echo "error: $compiler is not installed" >&2
    return 1
  fi
  mkdir -p "$work/$name"
  printf '%s\n' "${sources[@]}" | xargs -P "$jobs" -I{} bash -c 'compile_one "$@"' _ "$compiler" "$mode" "$work/$name" {}
  echo "$name: ${#sources[@]} sources, no warnings"
}

check gcc g++ -fsyntax-only
check clang clang++ -fsyntax-only
check mingw x86_64-w64-mingw32-g++-posix -c

# The build scripts as a Windows host compiles them (with the search for
# MSVC through vswhere.exe, compiled only on Windows hosts otherwise),
# type-checked here.
for script in build.rs tools/expand/build.rs; do
  rustc --edition 2021 --crate-type bin --crate-name build_script_windows_check \
    --cfg quorvel_windows_check -D warnings --emit metadata \
    -o "$work/build_script_windows_check.rmeta" "$script"
done
echo "build scripts: the Windows search for MSVC type-checks"
