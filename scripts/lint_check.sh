#!/usr/bin/env bash
# Builds tests/lint-crate, whose test targets are the Rust programs of
# tests/programs_*.rs (#[quorvel] traits and impls of every shape), four ways
# and fails if any warning is printed: clippy with pedantic lints on stable
# and on nightly, and a plain build with RUSTFLAGS=-D warnings (the package's
# [lints] deny rust_2018_idioms and unused_qualifications) on stable and on
# nightly. A toolchain that is not installed fails the check, and so does a
# program that the package does not list.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
crate="$root/tests/lint-crate"
target="${QUORVEL_LINT_TARGET_DIR:-$root/build/lint-crate-target}"
logs="$target/logs"
mkdir -p "$logs"

failed=()

# Every program must be one of the package's test targets: a program left
# out would go unchecked.
for program in "$root"/tests/programs_*.rs; do
  name="$(basename "$program" .rs)"
  if ! grep -qx "path = \"../$name.rs\"" "$crate/Cargo.toml"; then
    failed+=("$name (not a test target of tests/lint-crate/Cargo.toml)")
  fi
done

# run NAME TOOLCHAIN SUBCOMMAND [ENV...] [-- TOOL-ARGS...]: one build, its
# output kept in $logs/NAME.log. It fails when cargo fails or prints any
# warning.
run() {
  local name="$1" toolchain="$2" subcommand="$3"
  shift 3
  local envs=()
  while [ "$#" -gt 0 ] && [ "$1" != "--" ]; do
    envs+=("$1")
    shift
  done
  local log="$logs/$name.log"
  printf '\n==== lint check: %s ====\n' "$name"
  # Every build starts from clean lint-crate objects so that cached results
  # cannot hide a warning; the macro itself stays cached.
  cargo "+$toolchain" clean --offline --manifest-path "$crate/Cargo.toml" \
    --target-dir "$target/$name" -p quorvel-lint-crate >/dev/null 2>&1 || true
  local status=0
  env ${envs[@]+"${envs[@]}"} cargo "+$toolchain" "$subcommand" --offline --all-targets \
    --manifest-path "$crate/Cargo.toml" --target-dir "$target/$name" "$@" \
    >"$log" 2>&1 || status=$?
  cat "$log"
  if [ "$status" -ne 0 ]; then
    failed+=("$name (exit $status)")
  elif grep -qE '^(warning|error)(\[|:)' "$log"; then
    failed+=("$name (warnings)")
  fi
}

run clippy-stable stable clippy -- -D warnings -W clippy::pedantic
run clippy-nightly nightly clippy -- -D warnings -W clippy::pedantic
run build-stable stable build RUSTFLAGS=-Dwarnings
run build-nightly nightly build RUSTFLAGS=-Dwarnings

printf '\n==== lint check: summary ====\n'
if [ "${#failed[@]}" -ne 0 ]; then
  printf 'failed: %s\n' "${failed[@]}"
  exit 1
fi
echo "lint check passed: 4 builds, no warnings"
