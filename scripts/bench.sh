#!/usr/bin/env bash
# Benchmarks of quorvel against baselines built on the usual parsing crates
# (Debian's packaged syn, quote and proc-macro2): cold build, expansion inside
# rustc, the in-process pipeline and scaling. Prints one table of ratios at
# the end. Not part of the test command: a full run takes several minutes.
#
#   bash scripts/bench.sh                 every part, 5 interleaved runs each
#   bash scripts/bench.sh cold expand     some parts (cold expand inproc scaling)
#   bash scripts/bench.sh --reps 3        fewer runs per cell
#   bash scripts/bench.sh --quick         one run per cell, N=500 only
#   bash scripts/bench.sh report          the table of the last results
#
# Needs: a stable and a nightly Rust toolchain (rustup), a C++17 compiler,
# python3, and the packaged crates (installed here when missing):
#   apt-get install -y librust-syn-dev librust-quote-dev librust-proc-macro2-dev
# Builds go to bench/out (or $QUORVEL_BENCH_OUT); the crate registry is a
# private CARGO_HOME (bench/.cargo-home) whose crates-io is Debian's
# /usr/share/cargo/registry, so ~/.cargo is never touched.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

if [ ! -d /usr/share/cargo/registry ] || ! ls -d /usr/share/cargo/registry/syn-1.* >/dev/null 2>&1; then
  echo "==== installing Debian's syn, quote and proc-macro2 sources ====" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y librust-syn-dev librust-quote-dev librust-proc-macro2-dev >&2
fi
if ! command -v cargo >/dev/null 2>&1 && [ -x "$HOME/.cargo/bin/cargo" ]; then
  export PATH="$HOME/.cargo/bin:$PATH"
fi
if ! rustup toolchain list 2>/dev/null | grep -q '^nightly'; then
  echo "warning: no nightly toolchain; the expand part needs rustc +nightly -Ztime-passes" >&2
fi

args=()
for arg in "$@"; do
  if [ "$arg" = "--quick" ]; then
    args+=(--reps 1 --sizes 500 --min-seconds 0.3)
  else
    args+=("$arg")
  fi
done
exec python3 bench/bench.py "${args[@]+"${args[@]}"}"
