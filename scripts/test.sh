#!/usr/bin/env bash
# The project's test command: the C++ suites through CMake/CTest (also built
# for Windows with MinGW-w64 and run under Wine), the expander installed with
# cargo and built by CMake without the suites, every cargo
# test (integration programs, compile-fail cases, doctests, the build
# script's own tests), the package check, the warning checks of the core
# (g++, clang++, MinGW-w64), clippy and rustfmt, the corpus round trip and
# expansion checks, the lint check of generated code, the sanitizer runs and
# a short fuzzing run (QUORVEL_FUZZ_SECONDS per target, default 30).
#
# On a Debian-like machine it first installs the packages it needs when it
# can (as root, or with a working sudo); otherwise it stops before building
# anything and prints the command to run.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
jobs="$(nproc 2>/dev/null || echo 4)"
build_dir="${QUORVEL_BUILD_DIR:-build}"

section() {
  printf '\n==== %s ====\n' "$1"
}

# ---- What the tests need ------------------------------------------------------

# Compilers, CMake, GoogleTest and Google Benchmark, clang's sanitizer and
# libFuzzer runtimes, MinGW-w64 and Wine (`wine` has the command, `wine64`
# the 64-bit loader it runs) for the Windows build of the C++ suites.
tool_packages=(
  g++ clang libclang-rt-14-dev cmake make libgtest-dev libgmock-dev libbenchmark-dev
  g++-mingw-w64-x86-64-posix wine wine64 python3 git
)
# Real Rust code for the corpus checks: these packages install crate sources
# under /usr/share/cargo/registry.
corpus_packages=(
  librust-syn-dev librust-tokio-dev librust-serde-dev librust-regex-dev librust-futures-dev
)

# The Debian packages of `tool_packages` and `corpus_packages` that are not
# installed, one per line.
missing_packages() {
  local package
  for package in "${tool_packages[@]}" "${corpus_packages[@]}"; do
    if ! dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q '^install ok installed$'; then
      echo "$package"
    fi
  done
}

install_packages() {
  if ! command -v dpkg-query >/dev/null 2>&1; then
    echo "note: not a Debian-like system; install the equivalents of: ${tool_packages[*]} ${corpus_packages[*]}" >&2
    return 0
  fi
  local missing
  mapfile -t missing < <(missing_packages)
  if [ "${#missing[@]}" -eq 0 ]; then
    return 0
  fi
  local as_root=()
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
      as_root=(sudo)
    else
      echo "error: the tests need Debian packages that are not installed. Run:" >&2
      echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
      exit 1
    fi
  fi
  section "Installing ${missing[*]}"
  # A failed refresh (no network, an unreadable key) leaves the lists at hand.
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update || echo "warning: apt-get update failed; installing from the package lists at hand" >&2
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
}

# Rust comes from rustup: stable and nightly, with clippy and rustfmt.
check_rust() {
  if ! command -v cargo >/dev/null 2>&1; then
    local dir
    for dir in "${CARGO_HOME:-$HOME/.cargo}/bin" /root/.cargo/bin /usr/local/cargo/bin; do
      if [ -x "$dir/cargo" ]; then
        export PATH="$dir:$PATH"
        break
      fi
    done
  fi
  if ! command -v rustup >/dev/null 2>&1; then
    echo "error: no rustup on the PATH; install Rust with rustup (https://rustup.rs), then run:" >&2
    echo "  rustup toolchain install stable nightly --component clippy,rustfmt" >&2
    exit 1
  fi
  # Stable builds, formats and lints; nightly serves the lint check of
  # generated code (clippy) and the benchmarks.
  if ! cargo +stable clippy --version >/dev/null 2>&1 || ! cargo +stable fmt --version >/dev/null 2>&1 ||
    ! cargo +nightly clippy --version >/dev/null 2>&1; then
    echo "error: the tests need Rust stable and nightly with clippy and rustfmt. Run:" >&2
    echo "  rustup toolchain install stable nightly --component clippy,rustfmt" >&2
    exit 1
  fi
}

section "Prerequisites"
check_rust
install_packages
cargo --version

# ---- Tests ----------------------------------------------------------------------

section "Rust: rustfmt, clippy and the docs"
cargo fmt --check
cargo clippy --offline --all-targets -- -D warnings
# The expander's package (tools/expand) is a workspace of its own.
cargo fmt --check --manifest-path tools/expand/Cargo.toml
CARGO_TARGET_DIR="$build_dir/expand-target" \
  cargo clippy --offline --all-targets --manifest-path tools/expand/Cargo.toml -- -D warnings
RUSTDOCFLAGS="-D warnings" cargo doc --offline --no-deps

section "C++ core: warnings with g++, clang++ and MinGW-w64"
QUORVEL_WARNINGS_DIR="$build_dir/warnings" bash scripts/core_warnings.sh

section "C++ core: the committed Unicode tables of the lexer"
bash scripts/unicode_tables_check.sh

section "C++ core: configure (${build_dir}, Release)"
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DQUORVEL_BUILD_TESTS=ON

section "C++ core: build"
cmake --build "$build_dir" -j "$jobs"

section "C++ core: tests"
ctest --test-dir "$build_dir" --output-on-failure -j "$jobs"

section "quorvel-expand: cargo install, and CMake without the test suites"
# Installed as Rust users install it, the expander prints what the CMake-built
# one prints and behaves the same on the command line (tests/expand/cli.cmake).
build_abs="$(cd "$build_dir" && pwd)"
CARGO_TARGET_DIR="$build_abs/expand-target" cargo install --offline --quiet --force \
  --path tools/expand --root "$build_abs/install"
installed="$build_abs/install/bin/quorvel-expand"
for mode in --plain --format; do
  cmp <("$build_dir/quorvel-expand" "$mode" examples/store.rs) <("$installed" "$mode" examples/store.rs)
done
cmake -DTOOL="$installed" -DINPUT="$root/tests/expand/attribute_forms.rs" \
  -DWORK="$build_abs/installed_expand_cli" -P tests/expand/cli.cmake
echo "installed quorvel-expand: same output and command line as the CMake-built one"
# The README's CMake line builds the tools alone and needs no GoogleTest:
# with GoogleTest made unfindable, the configure would fail if it looked.
rm -rf "$build_dir/tools-only"
cmake -S . -B "$build_dir/tools-only" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON --no-warn-unused-cli >/dev/null
cmake --build "$build_dir/tools-only" -j "$jobs" >/dev/null
if [ -e "$build_dir/tools-only/quorvel_tests" ] || ! ctest --test-dir "$build_dir/tools-only" -N | grep -q '^Total Tests: 0$'; then
  echo "error: a configure without QUORVEL_BUILD_TESTS=ON built test suites" >&2
  exit 1
fi
cmp <("$build_dir/quorvel-expand" --plain examples/store.rs) \
  <("$build_dir/tools-only/quorvel-expand" --plain examples/store.rs)
echo "tools-only CMake build: no GoogleTest, no tests, the same quorvel-expand"

section "C++ core on Windows: MinGW-w64 build of the suites, run under Wine"
QUORVEL_WINDOWS_DIR="$build_dir/windows" bash scripts/windows_tests.sh

section "Rust: cargo test (programs, compile-fail cases, doctests, build script)"
cargo test --offline

section "Package: contents, the unpacked crate, a user crate, compilers at once"
QUORVEL_PACKAGE_DIR="$build_dir/package" bash scripts/package_check.sh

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
