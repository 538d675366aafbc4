#!/usr/bin/env bash
# Builds the core's C++ test suites for 64-bit Windows with MinGW-w64 and
# runs them under Wine: the GoogleTest suites (GoogleTest itself is built
# from Debian's sources in /usr/src/googletest with the same compiler), the
# parser's golden files, the expander's golden files and the deep-nesting
# cases of the expander, also with the 1 MB main thread stack that Windows
# programs are linked with by default.
#
# Wine runs in a prefix of its own inside the work folder (nothing is written
# to $HOME), without a display, debug output or the Mono/Gecko install
# prompts, and every program under a time bound.
#
#   QUORVEL_WINDOWS_DIR    work folder (default build/windows)
#   QUORVEL_WINE_TIMEOUT   seconds any one program may run (default 600)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
work="${QUORVEL_WINDOWS_DIR:-$root/build/windows}"
mkdir -p "$work"
work="$(cd "$work" && pwd)"
jobs="$(nproc 2>/dev/null || echo 4)"
toolchain="$root/cmake/mingw-w64.cmake"
googletest_src=/usr/src/googletest

for tool in x86_64-w64-mingw32-g++-posix wine wineserver cmake; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "error: $tool is not installed (Debian: g++-mingw-w64-x86-64-posix, wine, wine64, cmake)" >&2
    exit 1
  fi
done
if [ ! -f "$googletest_src/CMakeLists.txt" ]; then
  echo "error: no GoogleTest sources in $googletest_src (Debian: libgtest-dev)" >&2
  exit 1
fi

# ---- Wine -----------------------------------------------------------------------

# Wine's own home folder is in the work folder too: creating a prefix
# writes menu and file-type folders below $HOME otherwise.
export WINEPREFIX="$work/wineprefix" HOME="$work/home"
export WINEDEBUG=-all
# No Mono or Gecko (their install prompts are windows), no menu entries.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$HOME"
# The prefix's drive Z: is a link to / : left in place, it would make the
# build folder a loop for every tool that walks it (cargo package does). It
# is made for the run and taken away when the script ends, with the wine
# server of this prefix (and only it).
drive_z="$WINEPREFIX/dosdevices/z:"
trap 'wineserver -k >/dev/null 2>&1 || true; rm -f "$drive_z"' EXIT

# wine-run PROGRAM ARGS...: runs a Windows program under this prefix; CMake
# and CTest run the test programs through it.
runner="$work/wine-run"
cat >"$runner" <<EOF
#!/bin/sh
export WINEPREFIX='$WINEPREFIX' HOME='$HOME' WINEDEBUG=-all WINEDLLOVERRIDES='$WINEDLLOVERRIDES'
unset DISPLAY WAYLAND_DISPLAY
# A terminal on standard input is none of the program's business.
if [ -t 0 ]; then exec timeout ${QUORVEL_WINE_TIMEOUT:-600} wine "\$@" </dev/null; fi
exec timeout ${QUORVEL_WINE_TIMEOUT:-600} wine "\$@"
EOF
chmod +x "$runner"

echo "wine: $(wine --version), prefix $WINEPREFIX"
# One wine server for the whole run, started here away from any pipe: one
# that a program under test started would hold that program's output pipe
# open until it exited, seconds later, and the caller would wait for it.
mkdir -p "$WINEPREFIX"
if [ -d "$WINEPREFIX/dosdevices" ]; then ln -sfn / "$drive_z"; fi
wineserver -p </dev/null >/dev/null 2>&1
# Creating the prefix takes a few seconds, once; later runs start at once.
"$runner" wineboot --init >/dev/null 2>&1
echo "wine prefix ready after ${SECONDS} s"

# ---- Build ----------------------------------------------------------------------

# GoogleTest for MinGW-w64, installed into the work folder.
cmake -S "$googletest_src" -B "$work/googletest" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DCMAKE_INSTALL_PREFIX="$work/googletest-install" \
  >"$work/googletest.log"
cmake --build "$work/googletest" -j "$jobs" >>"$work/googletest.log"
cmake --install "$work/googletest" >>"$work/googletest.log"

# configure DIR STACK_BYTES: the core, its test suites and the tools, whose
# main threads get STACK_BYTES of stack. Test programs run through the
# runner (GoogleTest's test discovery too). A fresh cache each time: the
# toolchain's link flags only initialise it.
configure() {
  rm -f "$1/CMakeCache.txt"
  cmake -S . -B "$1" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DQUORVEL_BUILD_TESTS=ON -DGTest_DIR="$work/googletest-install/lib/cmake/GTest" \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$runner" -DQUORVEL_WINDOWS_STACK="$2" >"$1.configure.log"
}
# The suites on the 8 MB main thread they expect; the expander also on the
# 1 MB Windows programs get by default.
configure "$work/core" 8388608
configure "$work/core-1mb" 1048576
cmake --build "$work/core" -j "$jobs" --target quorvel_tests quorvel_dump_golden quorvel-expand
cmake --build "$work/core-1mb" -j "$jobs" --target quorvel-expand
echo "built after ${SECONDS} s"

# ---- Tests ----------------------------------------------------------------------

# The GoogleTest suites, all in one process (one start of a Windows program
# per test would cost more than the tests).
"$runner" "$work/core/quorvel_tests.exe" --gtest_brief=1
echo "GoogleTest suites passed after ${SECONDS} s"

# The parser's golden files, through CTest and the runner.
ctest --test-dir "$work/core" -R '^quorvel_dump_golden_' -j "$jobs" --output-on-failure

# wrap NAME EXE: a command NAME in the work folder that runs EXE under Wine.
wrap() {
  printf '#!/bin/sh\nexec "%s" "%s" "$@"\n' "$runner" "$2" >"$work/$1"
  chmod +x "$work/$1"
}
wrap quorvel-expand "$work/core/quorvel-expand.exe"
wrap quorvel-expand-1mb "$work/core-1mb/quorvel-expand.exe"

# The expander's golden files: byte for byte what it prints on Linux (the
# output is compared here rather than by tests/expand/compare.cmake, as
# CMake drops the CR of CR LF from a program's output).
mkdir -p "$work/expand_goldens"
for input in tests/expand/*.rs; do
  actual="$work/expand_goldens/$(basename "$input" .rs).expanded"
  "$work/quorvel-expand" --plain "$input" >"$actual"
  if ! cmp -s "$actual" "${input%.rs}.expanded"; then
    diff -u "${input%.rs}.expanded" "$actual" | head -40 || true
    echo "error: the expansion of $input differs from ${input%.rs}.expanded" >&2
    exit 1
  fi
done
echo "expand goldens: every tests/expand/*.rs expands byte for byte as on Linux (${SECONDS} s)"

# Standard input is read as it is: a Ctrl-Z byte in a comment and CR LF
# line ends give the same output as the file does.
printf '// a \032 b\r\n#[quorvel]\r\ntrait T {\r\n    async fn f(&self);\r\n}\r\n' >"$work/stdin.rs"
"$work/quorvel-expand" --plain "$work/stdin.rs" >"$work/stdin.from_file"
"$work/quorvel-expand" --plain - <"$work/stdin.rs" >"$work/stdin.from_stdin"
if ! grep -q 'Pin' "$work/stdin.from_file" || ! cmp -s "$work/stdin.from_file" "$work/stdin.from_stdin"; then
  echo "error: the expander's output from standard input differs from its output from the file" >&2
  exit 1
fi
echo "expand stdin: bytes as they are"

# Items nested in several ways: on an 8 MB main thread 1000 and 2000 levels
# expand; on 1 MB 500 levels expand, 1100 to 1700 expand or end in the
# nesting error, 100,000 end in the error; none crashes. (The shell's stack
# limit does not reach Windows threads, whose stack is the one the program
# was linked with: STACK_KB only keeps Wine's own.)
cmake -DTOOL="$work/quorvel-expand" -DWORK="$work/deep_nesting_8mb" -DSTACK_KB=8192 \
  -DEXPAND=1000,2000 -P tests/expand/deep_nesting.cmake
cmake -DTOOL="$work/quorvel-expand-1mb" -DWORK="$work/deep_nesting_1mb" -DSTACK_KB=8192 \
  -DEXPAND=500 -DSURVIVE=1100,1400,1700 -DTOO_DEEP=100000 -P tests/expand/deep_nesting.cmake
echo "deep nesting: the expander on 8 MB and 1 MB main thread stacks expands or ends in the nesting error"
echo "Windows tests passed in ${SECONDS} s"
