#!/usr/bin/env bash
# Benchmarks of quorvel against synx, the same expansion written the usual
# way on Debian's packaged syn 1, quote and proc-macro2 (bench/macros/synx),
# and against the floors of any macro (an identity macro, a token walk over
# the input and over quorvel's own output): expansion inside rustc, cold
# builds, a tokio program's build, whole builds pinned to two cores, memory,
# scaling and the check time of code that forwards or not
# (bench/gen_check.py). Prints one table with every target and whether it is
# met. Not part of the test command: a full run takes about 40 minutes.
#
#   bash scripts/bench.sh                 every part, 5 interleaved rounds per cell
#   bash scripts/bench.sh cold expand     some parts (check cold expand deps twocore
#                                         inproc scaling breakdown plan checktime)
#   bash scripts/bench.sh twocore --cores 2,3
#                                         twocore on other cores than 0,1
#   bash scripts/bench.sh --reps 3        fewer rounds per cell (at least 3 for a table)
#   bash scripts/bench.sh --quick         one round per cell, N=500 only
#   bash scripts/bench.sh report          the table of the last results
#
# Needs: a stable and a nightly Rust toolchain (rustup), a C++17 compiler,
# python3, perf for the breakdown, taskset (util-linux) for twocore, and the
# packaged crates (installed here when missing):
#   apt-get install -y librust-syn-dev librust-quote-dev librust-proc-macro2-dev librust-tokio-dev \
#     librust-num-cpus-dev librust-serde-dev librust-serde-derive-dev
# Everything is built and written in bench/out (or $QUORVEL_BENCH_OUT),
# tracked files never; the crate registry is a private CARGO_HOME there
# whose crates-io is Debian's /usr/share/cargo/registry, so ~/.cargo is
# never touched.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

registry=/usr/share/cargo/registry
if [ "${1:-}" != "report" ]; then
  if ! ls -d "$registry"/syn-1.* "$registry"/quote-1.* "$registry"/proc-macro2-1.* \
      "$registry"/tokio-1.* "$registry"/tokio-macros-1.* "$registry"/num_cpus-1.* \
      "$registry"/serde-1.* "$registry"/serde_derive-1.* >/dev/null 2>&1; then
    echo "==== installing Debian's syn, quote, proc-macro2, tokio and serde sources ====" >&2
    export DEBIAN_FRONTEND=noninteractive
    apt-get install -y librust-syn-dev librust-quote-dev librust-proc-macro2-dev \
      librust-tokio-dev librust-num-cpus-dev librust-serde-dev librust-serde-derive-dev >&2
  fi
fi
if ! command -v cargo >/dev/null 2>&1 && [ -x "$HOME/.cargo/bin/cargo" ]; then
  export PATH="$HOME/.cargo/bin:$PATH"
fi
if ! rustup toolchain list 2>/dev/null | grep -q '^nightly'; then
  echo "warning: no nightly toolchain; the check and expand parts need rustc +nightly" >&2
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
