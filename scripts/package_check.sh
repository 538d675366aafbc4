#!/usr/bin/env bash
# Checks the crate as a user gets it: `cargo package --list` holds exactly
# tests/package/files.txt, packaging warns of nothing (no target whose file
# the package leaves out: tests and examples are targets of the package in
# tests/, each with its entry in tests/Cargo.toml), the unpacked .crate
# builds on its own, and a
# small user crate (tests/package/user_main.rs) builds against it and runs.
# The user crate is built from scratch with `-j2` and `-j15` through a
# compiler wrapper that logs when each C++ compile starts and ends; the most
# compilers seen at once must stay within the job count.
#
#   QUORVEL_PACKAGE_DIR   work folder (default build/package)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
work="$(mkdir -p "${QUORVEL_PACKAGE_DIR:-$root/build/package}" && cd "${QUORVEL_PACKAGE_DIR:-$root/build/package}" && pwd)"
export CARGO_TARGET_DIR="$work/target"

echo "== every test program and example is a target of the test package"
# A file without its [[test]] or [[example]] entry would never run.
for file in tests/*.rs examples/*.rs; do
  if ! grep -qxF "path = \"$(case "$file" in tests/*) echo "${file#tests/}";; *) echo "../$file";; esac)\"" tests/Cargo.toml; then
    echo "error: $file has no target in tests/Cargo.toml" >&2
    exit 1
  fi
done

echo "== package contents"
# The workspace's default members include the test package: name the macro's.
# .cargo_vcs_info.json is cargo's own record of the commit.
cargo package -p quorvel --list --offline --allow-dirty 2>/dev/null | grep -v '^\.cargo_vcs_info\.json$' > "$work/files.txt"
if ! diff -u tests/package/files.txt "$work/files.txt"; then
  echo "error: the package holds other files than tests/package/files.txt (diff above)" >&2
  exit 1
fi
echo "$(wc -l < "$work/files.txt") files, as listed in tests/package/files.txt"

echo "== cargo package"
cargo package -p quorvel --offline --allow-dirty --no-verify 2> "$work/package.log"
if grep -q '^warning' "$work/package.log"; then
  cat "$work/package.log" >&2
  echo "error: cargo package warned (above)" >&2
  exit 1
fi
version="$(sed -n 's/^version = "\(.*\)"/\1/p' Cargo.toml | head -n 1)"
crate_file="$CARGO_TARGET_DIR/package/quorvel-$version.crate"
rm -rf "$work/unpacked"
mkdir -p "$work/unpacked"
tar -xzf "$crate_file" -C "$work/unpacked"
unpacked="$work/unpacked/quorvel-$version"

echo "== the unpacked crate builds on its own"
# The work folder may lie inside this repository, whose Cargo.toml is a
# workspace: an empty [workspace] table makes the unpacked crate the root of
# its own, as it is where cargo unpacks a registry crate.
printf '\n[workspace]\n' >> "$unpacked/Cargo.toml"
(cd "$unpacked" && CARGO_TARGET_DIR="$work/unpacked-target" cargo build --offline -q)

user="$work/user"
mkdir -p "$user/src"
cp tests/package/user_main.rs "$user/src/main.rs"
cat > "$user/Cargo.toml" <<TOML
[package]
name = "quorvel-user"
version = "0.0.0"
edition = "2021"
publish = false

[dependencies]
quorvel = { path = "$unpacked" }

[workspace]
TOML

# A compiler wrapper that logs start and end times (ns) of each compile.
wrapper="$work/logging-c++"
cat > "$wrapper" <<'SH'
#!/bin/sh
case "$*" in *" -c "*) ;; *) exec c++ "$@";; esac
echo "start $(date +%s%N)" >> "$QUORVEL_CXX_LOG"
c++ "$@"
status=$?
echo "end $(date +%s%N)" >> "$QUORVEL_CXX_LOG"
exit $status
SH
chmod +x "$wrapper"

most_at_once() {
  sort -k2,2n -k1,1 "$1" | awk '$1 == "start" { n++; if (n > m) m = n } $1 == "end" { n-- } END { print m + 0 }'
}

for jobs in 2 15; do
  echo "== user crate, fresh build with -j$jobs"
  log="$work/compiles-j$jobs.log"
  rm -f "$log"
  rm -rf "$user/target"
  (cd "$user" && CARGO_TARGET_DIR="$user/target" CXX="$wrapper" QUORVEL_CXX_LOG="$log" \
    cargo build --offline -q -j "$jobs")
  most="$(most_at_once "$log")"
  echo "C++ compilers at once: at most $most (of $(grep -c '^start' "$log") compiles) with -j$jobs"
  if [ "$most" -gt "$jobs" ]; then
    echo "error: $most compilers ran at once with -j$jobs" >&2
    exit 1
  fi
done
(cd "$user" && CARGO_TARGET_DIR="$user/target" cargo run --offline -q -j 15)
echo "package check passed"
