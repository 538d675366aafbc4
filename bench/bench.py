#!/usr/bin/env python3
"""quorvel's benchmarks against synx, the same expansion written the usual
way on syn 1, quote and proc-macro2, and against the floors that any macro
pays: an identity macro, and a token walk over the input and over quorvel's
own output.

Run through scripts/bench.sh. Parts (default: all):

  check    synx's output against quorvel's, token for token (the benchmark
           crate, bench/agreement.rs and the small crate); stops on any
           difference. Runs first whenever a part times synx.
  cold     clean `cargo build` of a small crate using quorvel, synx and an
           identity macro, dev at the default jobs, -j2 and -j1 (and release
           at the default jobs): each macro's extra wall and CPU over the
           identity macro
  expand   macro expansion inside rustc (nightly -Ztime-passes): a crate of N
           traits and N impls expanded by quorvel, synx, identity and token
           walk, and the text of quorvel's output under identity and token
           walk; per call above the same crate without attributes
  deps     a program on tokio with its attribute macros (which build syn)
           using quorvel, synx or neither: each macro's extra wall and CPU
  twocore  whole clean builds pinned to two cores (taskset, -j2, dev): 20
           trait/impl pairs on tokio and serde, and on the macro alone, with
           quorvel, synx and futures boxed by hand: wall, CPU, extra CPU,
           and quorvel's build-script compile and run (cargo --timings)
  inproc   the pipeline without the compiler: quorvel's C entry over
           pre-lexed items (time, peak heap per call, what the heap holds)
           and synx's expansion on proc-macro2's own tokens
  scaling  time and peak heap against the size of a method body and the
           number of methods; plots them in the output directory
  breakdown  where one quorvel call's time goes inside rustc (perf samples,
           skipped without perf): the C++ core, the Rust shim (with the
           proc_macro client code it runs) and the compiler
  plan     figures for planning, not targets: the cold build's units
           (cargo --timings), the CPU of rustc compiling quorvel's build
           script and shim, the compile time of each C++ unit and source
           file, and the cost of the standard headers the core includes
  checktime  `cargo check` after a touch of crates whose async methods hold
           references to a large type graph across `.await`
           (bench/gen_check.py): today's form, `forward`, forwarding
           written by hand, native `async fn` and hand-written
           single-lifetime boxed futures; for concrete impls (N = 10 and
           30, plus 3 generic impls), generic impls, method generics,
           default bodies, `?Send` and a lighter graph

Every cell is measured in interleaved rounds; a ratio is the median of the
ratios of the rounds. Everything is built and written in bench/out (or
$QUORVEL_BENCH_OUT) and nowhere else; the syn crates come from Debian's
packaged sources through a private CARGO_HOME. Results go to
out/results.json, and one table of the targets is printed at the end.
"""

import argparse
import ast
import difflib
import glob
import html
import json
import math
import os
import re
import resource
import shlex
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BENCH = os.path.join(ROOT, "bench")
sys.path.insert(0, BENCH)
import gen  # noqa: E402
import gen_check  # noqa: E402
import svgplot  # noqa: E402

DEBIAN_REGISTRY = "/usr/share/cargo/registry"
# proc-macro2 1.0.47 (Debian's) enables an unstable feature that newer
# nightlies dropped; allowing only the other one makes its build script leave
# both off.
NIGHTLY_RUSTFLAGS = "-Zallow-features=proc_macro_span"
# The macros of the expansion benchmark, "none" being the crate without
# attributes that every other figure is taken above.
EXPAND_MACROS = ["none", "identity", "token_walk", "synx", "quorvel"]
# The programs of the two-core build: tokio's multi-threaded runtime and
# attributes with serde's derive, whose builds compile syn anyway, and the
# macro alone; each with this many trait/impl pairs.
TWOCORE_PROGRAMS = [("tokio", True), ("alone", False)]
TWOCORE_PAIRS = 20
TOKIO_SERDE = ('tokio = { version = "1", features = ["rt-multi-thread", "macros"] }\n'
               'serde = { version = "1", features = ["derive"] }')
# Dependencies of the generated crates, by macro.
CRATE_DEPS = {
    "quorvel": f'quorvel = {{ path = "{ROOT}" }}',
    "synx": f'bench_synx = {{ path = "{BENCH}/macros/synx" }}',
    "identity": f'bench_floor = {{ path = "{BENCH}/macros/floor" }}',
    "none": "",
}

# The in-process drivers run on glibc's allocator, which hands the top of its
# heap back to the system after a large call, so the next call faults every
# page in again (a 10-method impl took three times as long). Inside rustc the
# allocator is jemalloc, which keeps freed pages for reuse; these settings
# give both drivers, ours and the baseline's, that behaviour.
DRIVER_ENV = {"MALLOC_TRIM_THRESHOLD_": str(1 << 30), "MALLOC_MMAP_THRESHOLD_": str(1 << 30)}


def log(message):
    print(message, file=sys.stderr, flush=True)


def run(cmd, cwd=None, env=None, quiet=True, timeout=900, tries=1):
    """Runs `cmd`; on failure prints its output and stops the benchmark. A
    run past `timeout` seconds is killed and, with `tries` > 1, started again
    (rustc has been seen to hang now and then, spinning, on large inputs)."""
    for attempt in range(tries):
        try:
            result = subprocess.run(cmd, cwd=cwd, env=env, capture_output=True, text=True,
                                    timeout=timeout)
            break
        except subprocess.TimeoutExpired:
            log(f"timed out after {timeout} s (try {attempt + 1} of {tries}): {' '.join(cmd)}")
    else:
        sys.exit(f"gave up after {tries} timeouts: {' '.join(cmd)}")
    if result.returncode != 0:
        log(f"command failed ({result.returncode}): {' '.join(cmd)}")
        log(result.stdout[-4000:])
        log(result.stderr[-4000:])
        sys.exit(1)
    if not quiet:
        log(result.stderr)
    return result


def timed(cmd, cwd=None, env=None):
    """Wall and CPU (user + system of all the children) seconds of one
    command."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    run(cmd, cwd=cwd, env=env)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu


def max_rss(cmd, env, expected_error):
    """The peak resident memory in bytes of one command's process, which
    must fail with `expected_error` and no other error."""
    with subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE) as process:
        stderr = process.stderr.read().decode(errors="replace")
        _, status, usage = os.wait4(process.pid, 0)
        process.returncode = os.waitstatus_to_exitcode(status)
    errors = [line for line in stderr.splitlines() if line.startswith("error")]
    if not errors or not errors[0].startswith(expected_error) or any(not e.startswith(("error[E0405]", "error: aborting"))
                                                        for e in errors):
        log(stderr[-4000:])
        sys.exit(f"command did not end as expected ({process.returncode}): {' '.join(cmd)}")
    return usage.ru_maxrss * 1024


def median_ratio(nums, dens):
    """The median of the per-round ratios nums[i] / dens[i]."""
    return statistics.median(n / d if d > 0 else float("inf") for n, d in zip(nums, dens))


def rotated(items, rep):
    """`items` rotated by `rep`, so that no macro always runs first in a
    round (the first build after a pause finds colder caches)."""
    k = rep % len(items)
    return items[k:] + items[:k]


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


class Bench:
    def __init__(self, args):
        self.args = args
        self.out = os.path.abspath(os.environ.get("QUORVEL_BENCH_OUT", os.path.join(BENCH, "out")))
        os.makedirs(self.out, exist_ok=True)
        self.cargo_home = os.path.join(self.out, "cargo-home")
        self.results = {}
        self.checked = False
        results_path = os.path.join(self.out, "results.json")
        if os.path.exists(results_path):
            with open(results_path, encoding="utf-8") as f:
                self.results = json.load(f)

    # ---- environment -------------------------------------------------------

    def setup_cargo_home(self):
        """A private CARGO_HOME whose crates-io is Debian's directory source."""
        if os.path.exists(os.path.join(self.cargo_home, "config.toml")):
            return
        if not glob.glob(os.path.join(DEBIAN_REGISTRY, "syn-1.*")):
            sys.exit("Debian's syn sources are missing: apt-get install -y librust-syn-dev "
                     "librust-quote-dev librust-proc-macro2-dev librust-tokio-dev "
                     "librust-num-cpus-dev librust-serde-dev librust-serde-derive-dev")
        config = (
            "[source.crates-io]\n"
            'replace-with = "debian"\n\n'
            "[source.debian]\n"
            f'directory = "{DEBIAN_REGISTRY}"\n\n'
            "[net]\n"
            "offline = true\n"
        )
        write(os.path.join(self.cargo_home, "config.toml"), config)

    def env(self, **extra):
        env = dict(os.environ)
        env["CARGO_HOME"] = self.cargo_home
        # rustup's proxies look for toolchains under RUSTUP_HOME, which
        # defaults to a path derived from HOME, not from CARGO_HOME.
        env.setdefault("RUSTUP_HOME", os.path.join(os.path.expanduser("~"), ".rustup"))
        # Path dependencies would otherwise build incrementally in dev, which
        # a crate from a registry never does.
        env["CARGO_INCREMENTAL"] = "0"
        env.pop("RUSTFLAGS", None)
        env.pop("CARGO_TARGET_DIR", None)
        env.update(extra)
        return env

    def save(self):
        with open(os.path.join(self.out, "results.json"), "w", encoding="utf-8") as f:
            json.dump(self.results, f, indent=2, sort_keys=True)

    def user_crate(self, part, macro, source, extra_deps=""):
        """A crate of its own under out/PART/MACRO using `macro` (or no
        macro: "none"), with `source` as its main file, and its lock file."""
        self.setup_cargo_home()
        crate = os.path.join(self.out, part, macro)
        main = "main.rs" if "fn main()" in source else "lib.rs"
        for old in ["main.rs", "lib.rs"]:
            if old != main and os.path.exists(os.path.join(crate, "src", old)):
                os.remove(os.path.join(crate, "src", old))
        manifest = (
            "[package]\n"
            f'name = "{part}_{macro}"\n'
            'version = "0.0.0"\n'
            'edition = "2021"\n\n'
            "[dependencies]\n"
            f"{CRATE_DEPS[macro]}\n{extra_deps}\n\n"
            "[workspace]\n"
        )
        write(os.path.join(crate, "Cargo.toml"), manifest)
        write(os.path.join(crate, "src", main), source)
        run(["cargo", "generate-lockfile", "--offline"], cwd=crate, env=self.env())
        return crate

    # ---- macro builds ------------------------------------------------------

    def build_macros(self, profile, toolchain):
        """Builds quorvel and the baselines; returns ({macro: dylib}, quorvel's
        profile directory, the baselines' profile directory).

        `dev` is cargo's default dev profile; `opt3` builds every macro at
        opt-level 3 (quorvel's core then at -O2).
        """
        self.setup_cargo_home()
        tc = [f"+{toolchain}"] if toolchain else []
        release = profile == "opt3"
        flags = ["--release"] if release else []
        extra = {"CARGO_PROFILE_RELEASE_BUILD_OVERRIDE_OPT_LEVEL": "3"} if release else {}
        subdir = "release" if release else "debug"
        tag = toolchain or "stable"

        q_target = os.path.join(self.out, f"target-quorvel-{tag}")
        run(["cargo"] + tc + ["build", "--offline", "--lib", "-q"] + flags,
            cwd=ROOT, env=self.env(CARGO_TARGET_DIR=q_target, **extra))
        b_target = os.path.join(self.out, f"target-bench-{tag}")
        benv = self.env(CARGO_TARGET_DIR=b_target, **extra)
        if toolchain == "nightly":
            benv["RUSTFLAGS"] = NIGHTLY_RUSTFLAGS
        run(["cargo"] + tc + ["build", "--offline", "-q"] + flags, cwd=BENCH, env=benv)
        libs = {
            "quorvel": os.path.join(q_target, subdir, "libquorvel.so"),
            "bench_floor": os.path.join(b_target, subdir, "libbench_floor.so"),
            "bench_synx": os.path.join(b_target, subdir, "libbench_synx.so"),
        }
        return libs, os.path.join(q_target, subdir), os.path.join(b_target, subdir)

    def core_command(self, profile_dir):
        """How build.rs compiled the core in the newest build under a target
        directory's profile directory (target/debug, target/release)."""
        stamps = glob.glob(os.path.join(profile_dir, "build", "quorvel-*", "out", "quorvel_core.cmd"))
        if not stamps:
            return ""
        newest = max(stamps, key=os.path.getmtime)
        with open(newest, encoding="utf-8") as f:
            return " ".join(f.read().split("\n")).strip()

    def rustc_expanded(self, source, libs, output=os.devnull, timeout=120):
        """rustc +nightly -Zunpretty=expanded -Ztime-passes over `source`;
        returns the run (its stderr holds the pass times)."""
        cmd = ["rustc", "+nightly", "--edition", "2021", "--crate-type", "lib",
               "-Zunpretty=expanded", "-Ztime-passes", "-o", output]
        for name, lib in libs.items():
            cmd += ["--extern", f"{name}={lib}"]
        return run(cmd + [source], env=self.env(), timeout=timeout, tries=3)

    def expand_time(self, source, libs):
        """Seconds rustc spends in `expand_crate` for `source`."""
        return expand_crate_seconds(self.rustc_expanded(source, libs).stderr)

    # ---- agreement of synx with quorvel --------------------------------------

    def check(self):
        """Expands the same items with quorvel and with synx, each output
        listed token by token by the `token_dump` attribute, and stops with a
        diff at the first item whose tokens differ. Spacing is left out of
        the comparison: syn prints every punctuation it parsed as a token of
        its own (`>>` comes out as two lone `>`), which the compiler's parser
        reads the same; the number of such differences is kept."""
        if self.checked:
            return
        libs, _, _ = self.build_macros("dev", "nightly")
        n = max(self.args.sizes)
        with open(os.path.join(BENCH, "agreement.rs"), encoding="utf-8") as f:
            agreement = f.read()
        sources = {
            f"benchmark crate (N={n})": lambda m: gen.crate_source(n, m),
            "bench/agreement.rs": lambda m: agreement.replace("#[ATTR", "#[" + m).replace(
                "use std::sync::Arc;\n", "use std::sync::Arc;\n" + gen.MACROS[m][0] + "\n", 1),
            "small crate": gen.tiny_source,
        }
        items = 0
        spacing = 0
        for name, make in sources.items():
            dumps = {}
            for macro in ["quorvel", "synx"]:
                use, attr = gen.MACROS[macro]
                text = make(macro)
                text = re.sub(r"^(#\[" + macro + r"[^\n]*\])$", r"\1\n#[token_dump]", text, flags=re.M)
                text = text.replace(use, use + "\nuse bench_floor::token_dump;", 1)
                path = os.path.join(self.out, "check", f"{re.sub(r'[^a-z0-9]+', '_', name)}_{macro}.rs")
                write(path, text)
                expanded = path[:-3] + ".expanded"
                self.rustc_expanded(path, libs, output=expanded, timeout=600)
                dumps[macro] = token_dumps(expanded)
            q, s = dumps["quorvel"], dumps["synx"]
            if len(q) != len(s) or not q:
                sys.exit(f"check: {name}: quorvel's output has {len(q)} items, synx's {len(s)}")
            for i, (a, b) in enumerate(zip(q, s)):
                spacing += sum(x != y for x, y in zip(a.splitlines(), b.splitlines()))
                a, b = without_spacing(a), without_spacing(b)
                spacing -= sum(x != y for x, y in zip(a.splitlines(), b.splitlines()))
                if a != b:
                    diff = difflib.unified_diff(a.splitlines(), b.splitlines(), "quorvel", "synx",
                                                lineterm="", n=6)
                    log("\n".join(list(diff)[:80]))
                    sys.exit(f"check: {name}: item {i + 1} expands to different tokens with "
                             "synx and quorvel (diff above); nothing was timed")
            items += len(q)
            log(f"check {name}: {len(q)} items, same tokens")
        self.results["check"] = {"items": items, "spacing_differences": spacing}
        self.checked = True
        self.save()

    # ---- cold build --------------------------------------------------------

    def cold(self):
        """Clean builds of the small crate with each macro."""
        self.check()
        macros = ["identity", "quorvel", "synx"]
        crates = {m: self.user_crate("cold", m, gen.tiny_source(m)) for m in macros}
        cells = [("dev", []), ("dev -j2", ["-j2"]), ("dev -j1", ["-j1"]), ("release", ["--release"])]
        cold = self.build_rounds("cold", crates, cells, "identity")
        cold["core_command"] = self.core_command(os.path.join(crates["quorvel"], "target", "release"))
        self.results["cold"] = cold
        self.save()

    def build_rounds(self, part, crates, cells, base):
        """Clean builds of every crate ({macro: directory}) in every cell
        ([(name, cargo flags)]), interleaved: each round builds each crate
        once in each cell. Returns the cells' figures, each macro's extra
        taken over the `base` crate's."""
        reps = self.args.reps
        env = self.env()
        macros = list(crates)
        samples = {name: {m: [] for m in macros} for name, _ in cells}
        for rep in range(reps):
            for name, flags in cells:
                for macro in rotated(macros, rep):
                    crate = crates[macro]
                    shutil.rmtree(os.path.join(crate, "target"), ignore_errors=True)
                    wall, cpu = timed(["cargo", "build", "--offline", "-q"] + flags, cwd=crate, env=env)
                    samples[name][macro].append((wall, cpu))
                    log(f"{part} {name} round {rep + 1}/{reps} {macro}: {wall:.2f} s wall, {cpu:.2f} s CPU")
        result = {"reps": reps, "jobs": os.cpu_count()}
        for name, _ in cells:
            result[name] = extra_cell(samples[name], base, ["quorvel", "synx"])
        return result

    # ---- expansion in the compiler -----------------------------------------

    def expand(self):
        """expand_crate per call, every variant once per round: the crate
        with each macro, and quorvel's output as text under identity and
        token walk (what that output costs the compiler by itself)."""
        self.check()
        reps = self.args.reps
        sizes = self.args.sizes
        expand = {"reps": reps, "sizes": sizes}
        for profile in ["dev", "opt3"]:
            libs, q_dir, _ = self.build_macros(profile, "nightly")
            per_profile = {"core_command": self.core_command(q_dir)}
            for n in sizes:
                sources = {}
                for macro in EXPAND_MACROS:
                    sources[macro] = os.path.join(self.out, "expand", f"n{n}_{macro}.rs")
                    write(sources[macro], gen.crate_source(n, macro))
                sources.update(self.output_sources(n))
                names = list(sources)
                samples = {m: [] for m in names}
                for rep in range(reps):
                    for name in rotated(names, rep):
                        samples[name].append(self.expand_time(sources[name], libs))
                    log(f"expand {profile} N={n} round {rep + 1}/{reps}: " +
                        ", ".join(f"{m} {samples[m][-1]:.3f}" for m in names))
                per_profile[str(n)] = per_call(samples, 2 * n)
            expand[profile] = per_profile
        self.results["expand"] = expand
        self.save()

    def output_sources(self, n):
        """quorvel's expansion of the N-item crate as text (printed by the
        in-process driver), each item under identity and under token walk,
        and without attributes: {variant: path}."""
        items = os.path.join(self.out, "expand", f"n{n}_items.rs")
        write(items, gen.items_source(n))
        printed = run(self.drivers()["quorvel_opt3"] + [items, "--print"]).stdout.splitlines()
        structs = "".join(gen.struct_item(i) for i in range(n))
        variants = {}
        for macro in ["none", "identity", "token_walk"]:
            use, attr = gen.MACROS[macro]
            body = "\n".join(f"{attr}\n{line}" for line in printed)
            path = os.path.join(self.out, "expand", f"n{n}_output_{macro}.rs")
            write(path, gen.PRELUDE + use + "\n" + structs + body + "\n")
            variants[f"output_{macro}"] = path
        return variants

    # ---- a real dependency graph -------------------------------------------

    def deps(self):
        """A program on tokio's runtime and attribute macros, whose build
        compiles syn anyway: with quorvel, with synx, and with neither."""
        self.check()
        macros = ["none", "quorvel", "synx"]
        tokio = 'tokio = { version = "1", features = ["rt", "macros"] }'
        crates = {m: self.user_crate("deps", m, gen.tokio_source(m), tokio) for m in macros}
        self.results["deps"] = self.build_rounds("deps", crates, [("dev", [])], "none")
        self.save()

    # ---- a whole build on two cores -----------------------------------------

    def twocore(self):
        """Whole clean builds pinned to two cores (a small CI runner): a
        program of 20 trait/impl pairs on tokio's multi-threaded runtime and
        serde's derive, and the same pairs on the macro alone, each with
        quorvel, with synx and with the futures boxed by hand ("none")."""
        self.check()
        if not shutil.which("taskset"):
            sys.exit("twocore: taskset (util-linux) is needed to pin the builds to two cores")
        macros = ["none", "quorvel", "synx"]
        crates = {}
        for program, with_tokio in TWOCORE_PROGRAMS:
            deps = TOKIO_SERDE if with_tokio else ""
            crates[program] = {m: self.user_crate(f"twocore_{program}", m,
                                                  gen.program_source(TWOCORE_PAIRS, m, with_tokio), deps)
                               for m in macros}
        cores = self.args.cores
        jobs = len(cpu_list(cores))
        prefix = ["taskset", "-c", cores]
        build = ["cargo", "build", "--offline", "-q", f"-j{jobs}", "--timings"]
        reps = self.args.reps
        env = self.env()
        samples = {p: {m: [] for m in macros} for p in crates}
        units = {p: {m: [] for m in macros} for p in crates}
        foreign = []
        for rep in range(reps):
            for program in rotated(list(crates), rep):
                for macro in rotated(macros, rep):
                    crate = crates[program][macro]
                    shutil.rmtree(os.path.join(crate, "target"), ignore_errors=True)
                    busy_before = cores_busy_seconds(cores)
                    wall, cpu = timed(prefix + build, cwd=crate, env=env)
                    others = max(0.0, cores_busy_seconds(cores) - busy_before - cpu)
                    foreign.append(others / (wall * jobs))
                    samples[program][macro].append((wall, cpu))
                    units[program][macro].append(cargo_unit_times(
                        os.path.join(crate, "target", "cargo-timings", "cargo-timing.html")))
                    log(f"twocore {program} round {rep + 1}/{reps} {macro}: {wall:.2f} s wall, "
                        f"{cpu:.2f} s CPU, others on cores {cores}: {others:.2f} s")
            if rep == 0:
                self.same_program_output(crates)
        result = {"reps": reps, "cores": cores, "pairs": TWOCORE_PAIRS,
                  "others_share": statistics.median(foreign), "others_share_max": max(foreign)}
        for program in crates:
            cell = extra_cell(samples[program], "none", ["quorvel", "synx"])
            cell["wall_ratios"] = [q[0] / s[0] for q, s in zip(samples[program]["quorvel"],
                                                               samples[program]["synx"])]
            cell["ratio_whole_wall"] = statistics.median(cell["wall_ratios"])
            cell["units"] = units[program]
            cell["build_script"] = build_script_seconds(units[program]["quorvel"])
            result[program] = cell
        self.results["twocore"] = result
        self.save()

    def same_program_output(self, crates):
        """Runs every program built in the first round: each variant of a
        program must print the same, so that the three do the same work."""
        for program, by_macro in crates.items():
            printed = {}
            for macro, crate in by_macro.items():
                exe = os.path.join(crate, "target", "debug", f"twocore_{program}_{macro}")
                printed[macro] = run([exe]).stdout
            if len(set(printed.values())) != 1:
                sys.exit(f"twocore: the {program} program prints differently by macro: {printed}")

    def core_archive(self, subdir_path):
        """The newest libquorvel_core.a that build.rs made under a target dir."""
        found = glob.glob(os.path.join(subdir_path, "build", "quorvel-*", "out", "libquorvel_core.a"))
        if not found:
            sys.exit(f"no libquorvel_core.a under {subdir_path}")
        return max(found, key=os.path.getmtime)

    def lexer_library(self):
        """The lexer, the input writer and the token text (for --print) for
        the drivers, which lex and encode their input before timing. They live in src/devkit, outside
        the macro (the macro receives tokens), so the drivers get them from here: one object per source in an archive
        linked after the core's, so that a member is only used for what the
        core's archive lacks."""
        lib = os.path.join(self.out, "liblexer.a")
        cxx = os.environ.get("CXX", "c++").split()
        objects = []
        for source in ["lexer.cpp", "unicode_tables.cpp", "literal_check.cpp", "wire_write.cpp",
                       "token_text.cpp"]:
            obj = os.path.join(self.out, "lexer-" + os.path.basename(source) + ".o")
            run(cxx + ["-std=c++17", "-O2", "-I", os.path.join(ROOT, "src", "core"),
                       "-I", os.path.join(ROOT, "src"), "-c",
                       os.path.join(ROOT, "src", "devkit", source), "-o", obj])
            objects.append(obj)
        if os.path.exists(lib):
            os.remove(lib)
        run(["ar", "crs", lib] + objects)
        return lib

    def driver(self, archive, name):
        """The C++ in-process driver linked against `archive`."""
        exe = os.path.join(self.out, f"inproc-{name}")
        cxx = os.environ.get("CXX", "c++").split()
        run(cxx + ["-std=c++17", "-O2", "-I", os.path.join(ROOT, "src", "core"),
                   "-I", os.path.join(ROOT, "src"), os.path.join(BENCH, "cpp", "inproc_main.cpp"), archive, self.lexer_library(),
                   "-o", exe])
        return exe

    def drivers(self):
        """C++ drivers over the core as cargo builds it for the dev profile
        and at opt-level 3, and synx's in-process programs (built once per
        run)."""
        if getattr(self, "_drivers", None):
            return self._drivers
        progs = {}
        for profile in ["dev", "opt3"]:
            _, q_dir, b_dir = self.build_macros(profile, None)
            progs[f"quorvel_{profile}"] = [self.driver(self.core_archive(q_dir), profile)]
            progs[f"synx_{profile}"] = [os.path.join(b_dir, "bench_inproc")]
            progs[f"command_{profile}"] = self.core_command(q_dir)
        self._drivers = progs
        return progs


    # ---- in-process ---------------------------------------------------------

    def inproc(self):
        progs = self.drivers()
        n = self.args.sizes[0]
        items = os.path.join(self.out, f"items{n}.rs")
        write(items, gen.items_source(n))
        seconds = str(self.args.min_seconds)
        inproc = {"items_file": items}
        for profile in ["dev", "opt3"]:
            inproc[f"command_{profile}"] = progs[f"command_{profile}"]
            for who in ["quorvel", "synx"]:
                result = run(progs[f"{who}_{profile}"] + [items, seconds], env=self.env(**DRIVER_ENV))
                inproc[f"{who}_{profile}"] = parse_kv(result.stdout)
                log(f"inproc {who} {profile}: {result.stdout.split()}")
        self.results["inproc"] = inproc
        self.save()

    # ---- scaling ------------------------------------------------------------

    def scaling(self):
        progs = self.drivers()
        exe = progs["quorvel_opt3"]
        seconds = str(self.args.min_seconds / 4)
        rows = []
        cases = [("body", k) for k in (1, 10, 100)] + [("methods", m) for m in (10, 100, 1000, 10000)]
        for kind, size in cases:
            path = os.path.join(self.out, "scaling", f"{kind}{size}.rs")
            write(path, gen.body_source(size) if kind == "body" else gen.methods_source(size))
            result = run(exe + [path, seconds], env=self.env(**DRIVER_ENV))
            kv = parse_kv(result.stdout)
            row = {"kind": kind, "size": size, "bytes": kv["bytes"], "tokens": kv["input_tokens"],
                   "us": kv["us_per_item"], "peak_bytes": kv["peak_heap_bytes"],
                   "peak_per_input_byte": kv["peak_per_input_byte"]}
            row["ns_per_token"] = row["us"] * 1000 / row["tokens"]
            row["heap_per_token"] = row["peak_bytes"] / row["tokens"]
            rows.append(row)
            log(f"scaling {kind} {size}: {row}")
        self.results["scaling"] = {"rows": rows, "command": progs["command_opt3"],
                                   "rustc_rss": self.rustc_rss(cases[-1][1])}
        self.save()
        svg = os.path.join(self.out, "scaling.svg")
        svgplot.write_scaling_plot(rows, svg)
        log(f"wrote {svg}")

    def rustc_rss(self, methods):
        """The peak resident memory of rustc (dev macros, nightly) expanding
        one impl of `methods` methods with quorvel and with synx, above the
        same impl without the attribute: {macro: bytes}. The compiler keeps
        the output's tree too, so this is more than the macro's own heap.
        The impl's trait is not declared: rustc stops with that one
        name-resolution error once the expansion is complete."""
        libs, _, _ = self.build_macros("dev", "nightly")
        peaks = {}
        for macro in ["none", "quorvel", "synx"]:
            use, attr = gen.MACROS[macro]
            path = os.path.join(self.out, "scaling", f"rustc_methods{methods}_{macro}.rs")
            memory = "pub struct Memory {\n    map: std::collections::HashMap<String, Vec<u8>>,\n}\n"
            write(path, f"{use}\n{memory}{attr}\n{gen.methods_source(methods)}")
            cmd = ["rustc", "+nightly", "--edition", "2021", "--crate-type", "lib",
                   "-Zunpretty=expanded", "-o", os.devnull]
            for name, lib in libs.items():
                cmd += ["--extern", f"{name}={lib}"]
            peaks[macro] = max_rss(cmd + [path], self.env(), "error[E0405]: cannot find trait `Lookup`")
        return {m: peaks[m] - peaks["none"] for m in ["quorvel", "synx"]}

    # ---- planning figures ----------------------------------------------------

    def plan(self):
        """Where the cold build's CPU goes, for planning the core and build
        work: cargo's unit times for the small crate with quorvel and with
        synx (at -j1, so that units do not share cores), the CPU of
        quorvel's build-script and shim compiles, the compile time of each
        of the core's units and source files with the build script's own
        command, and the cost of the standard headers."""
        self.setup_cargo_home()
        plan = {"units": {}}
        for macro in ["quorvel", "synx"]:
            crate = self.user_crate("plan", macro, gen.tiny_source(macro))
            shutil.rmtree(os.path.join(crate, "target"), ignore_errors=True)
            result = run(["cargo", "build", "--offline", "-v", "-j1", "--timings"], cwd=crate,
                         env=self.env())
            plan["units"][macro] = cargo_unit_times(os.path.join(crate, "target", "cargo-timings",
                                                                 "cargo-timing.html"))
            if macro == "quorvel":
                plan["rust"] = self.rust_costs(result.stderr)
        profile_dir = os.path.join(self.out, "plan", "quorvel", "target", "debug")
        command = self.core_command(profile_dir).split()
        unit_dir = glob.glob(os.path.join(profile_dir, "build", "quorvel-*", "out", "unity"))
        if not command or not unit_dir:
            log("plan: no core command or units from the build script; C++ figures skipped")
        else:
            plan["core_command"] = " ".join(command)
            plan["cxx"] = self.cxx_costs(command, sorted(glob.glob(os.path.join(unit_dir[0], "*.cpp"))))
        self.results["plan"] = plan
        self.save()

    def rust_costs(self, cargo_log):
        """CPU seconds of rustc compiling quorvel's build script and its shim
        with the commands cargo ran (from `cargo build -v`), each into a
        scratch directory, in interleaved rounds."""
        wanted = {"build script": os.path.join(ROOT, "build.rs"),
                  "shim": os.path.join(ROOT, "src", "lib.rs")}
        commands = {}
        for line in cargo_log.splitlines():
            match = re.match(r"\s*Running `(.*)`$", line)
            if not match:
                continue
            words = shlex.split(match.group(1))
            for name, source in wanted.items():
                if source in words and os.path.basename(words[0]).startswith("rustc"):
                    commands[name] = words
        if len(commands) != len(wanted):
            log(f"plan: cargo -v did not show every rustc command of quorvel ({sorted(commands)})")
            return {}
        scratch = os.path.join(self.out, "plan", "rustc")
        costs = {name: [] for name in commands}
        for _ in range(max(1, self.args.reps)):
            for name, words in commands.items():
                shutil.rmtree(scratch, ignore_errors=True)
                os.makedirs(scratch)
                costs[name].append(timed(rustc_into(words, scratch), env=self.env())[1])
        shutil.rmtree(scratch, ignore_errors=True)
        return {name: statistics.median(values) for name, values in costs.items()}

    def cxx_costs(self, command, units):
        """CPU seconds to compile each unit, each source file alone and
        translation units holding only standard headers, with `command`."""
        scratch = os.path.join(self.out, "plan", "cxx")
        os.makedirs(scratch, exist_ok=True)
        obj = os.path.join(scratch, "out.o")
        reps = max(1, self.args.reps)

        def cost(source):
            return statistics.median(timed(command + ["-c", source, "-o", obj])[1] for _ in range(reps))

        costs = {"units": {}, "sources": {}, "headers": {}}
        sources = []
        for unit in units:
            costs["units"][os.path.basename(unit)] = cost(unit)
            with open(unit, encoding="utf-8") as f:
                sources += re.findall(r'^#include "([^"]+)"', f.read(), flags=re.M)
        core = os.path.join(ROOT, "src", "core")
        for source in sources:
            # A unit names its sources below the include directory, src/core.
            source = os.path.join(core, source)
            costs["sources"][os.path.relpath(source, core)] = cost(source)
        headers = sorted(set(standard_headers(os.path.join(ROOT, "src", "core"))))
        for header in headers:
            path = os.path.join(scratch, f"include_{header.replace('.', '_')}.cpp")
            write(path, f"#include <{header}>\n")
            costs["headers"][header] = cost(path)
        path = os.path.join(scratch, "include_all.cpp")
        write(path, "".join(f"#include <{h}>\n" for h in headers))
        costs["all_headers"] = cost(path)
        core = os.path.join(ROOT, "src", "core")
        own = sorted(glob.glob(os.path.join(core, "**", "*.h"), recursive=True))
        path = os.path.join(scratch, "include_core_headers.cpp")
        write(path, "".join(f'#include "{h}"\n' for h in own))
        costs["core_headers"] = cost(path)
        path = os.path.join(scratch, "empty.cpp")
        write(path, "\n")
        costs["empty"] = cost(path)
        return costs
    # ---- where the time goes -------------------------------------------------

    # Rust symbols as the linker sees them: legacy mangling ends in a hash,
    # v0 mangling starts with _R. Everything else in the macro's library is
    # the C++ core and the C++ runtime linked into it.
    RUST_SYMBOL = re.compile(r"(17h[0-9a-f]{16}E$)|(^_R)")

    def breakdown(self):
        """Samples rustc over the N-trait crate with perf, with quorvel and
        without attributes, and splits a call into the core, the shim and the
        compiler's own share (the samples above the crate without macros)."""
        if not shutil.which("perf"):
            log("breakdown: perf is not installed; skipped")
            return
        n = max(self.args.sizes)
        sources = {}
        for macro in ["none", "quorvel"]:
            sources[macro] = os.path.join(self.out, "expand", f"n{n}_{macro}.rs")
            os.makedirs(os.path.dirname(sources[macro]), exist_ok=True)
            gen.main(["gen.py", "crate", str(n), macro, sources[macro]])
        calls = 2 * n
        frequency = 4000
        rows = {}
        for profile in ["dev", "opt3"]:
            libs, _, _ = self.build_macros(profile, "nightly")
            samples = {}
            expand_s = {}
            for macro, source in sources.items():
                samples[macro], expand_s[macro] = self.perf_samples(profile, macro, source, libs,
                                                                    frequency)
            mine = samples["quorvel"]
            core = mine["core"] / frequency / calls * 1e6
            shim = mine["shim"] / frequency / calls * 1e6
            expand = (expand_s["quorvel"] - expand_s["none"]) / calls * 1e6
            # The compiler's share: the rest of the expansion pass, measured in
            # the same runs (perf sees the whole run, printing included).
            row = {"core_us": core, "shim_us": shim, "compiler_us": expand - core - shim,
                   "expand_us": expand}
            rows[profile] = row
            log(f"breakdown {profile}: {row}")
        self.results["breakdown"] = {"n": n, "rows": rows}
        self.save()

    def perf_samples(self, profile, macro, source, libs, frequency):
        """perf samples of one rustc run, split into the macro's C++ core,
        its Rust shim and everything else, and the run's `expand_crate`
        seconds."""
        data = os.path.join(self.out, f"perf-{profile}-{macro}.data")
        cmd = ["perf", "record", "-q", "-F", str(frequency), "-o", data, "--",
               "rustc", "+nightly", "--edition", "2021", "--crate-type", "lib",
               "-Zunpretty=expanded", "-Ztime-passes", "-o", os.devnull,
               "--extern", f"quorvel={libs['quorvel']}", source]
        result = run(cmd, env=self.env(), timeout=300)
        expand_s = expand_crate_seconds(result.stderr)
        report = run(["perf", "report", "-i", data, "--no-children", "--no-demangle", "-q",
                      "--stdio", "-g", "none", "--sort", "dso,sym", "-F", "sample,dso,sym"]).stdout
        samples = {"core": 0, "shim": 0, "other": 0}
        for line in report.splitlines():
            parts = line.split()
            if len(parts) < 3 or not parts[0].isdigit():
                continue
            if parts[1] != "libquorvel.so":
                samples["other"] += int(parts[0])
            elif self.RUST_SYMBOL.search(parts[-1]):
                samples["shim"] += int(parts[0])
            else:
                samples["core"] += int(parts[0])
        return samples, expand_s


    # ---- check time of the generated code -----------------------------------

    def checktime(self):
        """`cargo check` of a library after a touch of its source, in rounds
        that interleave the forms: crates of bench/gen_check.py, whose async
        methods hold references to a large type graph across `.await`, with
        every method in today's form, with `forward`, forwarded by hand,
        as native `async fn` and as hand-written single-lifetime boxed
        futures. The concrete case (N concrete impls plus 3 generic ones)
        runs at every size, the other cases at the smallest."""
        self.setup_cargo_home()
        args = self.args
        cells = self.checktime_cells()
        env = self.env(CARGO_TARGET_DIR=os.path.join(self.out, "checktime", "target"))
        crates = {}
        for cell in cells:
            crates[cell] = self.check_crate(*cell)
            # The first check builds quorvel into the shared target directory
            # and leaves the crate's own dependency files for the rounds.
            run(["cargo", "check", "--offline", "-q"], cwd=crates[cell], env=env)
        samples = {cell: [] for cell in cells}
        for rep in range(args.reps):
            for cell in rotated(cells, rep):
                os.utime(os.path.join(crates[cell], "src", "lib.rs"))
                samples[cell].append(timed(["cargo", "check", "--offline", "-q"], cwd=crates[cell], env=env))
                log(f"checktime round {rep + 1}/{args.reps} {cell[0]} {cell[1]} N={cell[2]}: "
                    f"{samples[cell][-1][0]:.2f} s wall")
        result = {"reps": args.reps, "incremental": False, "jobs": os.cpu_count(), "cells": {}}
        for (case, form, n), runs in samples.items():
            cell = {"case": case, "form": form, "n": n, "methods": gen_check.method_count(case, n),
                    "wall": statistics.median(w for w, _ in runs), "cpu": statistics.median(c for _, c in runs),
                    "runs": runs}
            if form == "forward":
                cell["forwarded"] = self.forwarded_methods(crates[(case, form, n)])
            result["cells"][f"{case} {form} {n}"] = cell
        self.results["checktime"] = result
        self.save()

    def checktime_cells(self):
        """The (case, form, N) cells of a run: the concrete case at every
        size, the others at the smallest; no `forward` when the macro under
        test does not take it, no native form under `?Send` (native `async
        fn` has no such variant)."""
        args = self.args
        forms = list(args.check_forms or gen_check.FORMS)
        if "forward" in forms and not self.forward_accepted():
            forms.remove("forward")
        cells = []
        for case in args.check_cases or gen_check.CASES:
            for n in (args.check_sizes if case == "concrete" else [min(args.check_sizes)]):
                cells += [(case, form, n) for form in forms if not (case == "nosend" and form == "native")]
        return cells

    def check_crate(self, case, form, n):
        """A library crate of bench/gen_check.py under out/checktime."""
        crate = os.path.join(self.out, "checktime", f"{case}_{form}_n{n}")
        manifest = (
            "[package]\n"
            f'name = "checktime_{case}_{form}_n{n}"\n'
            'version = "0.0.0"\n'
            'edition = "2021"\n\n'
            "[dependencies]\n"
            f"{CRATE_DEPS['quorvel']}\n\n"
            "[workspace]\n"
        )
        write(os.path.join(crate, "Cargo.toml"), manifest)
        lib = os.path.join(crate, "src", "lib.rs")
        text = gen_check.crate_source(case, form, n)
        old = None
        if os.path.exists(lib):
            with open(lib, encoding="utf-8") as f:
                old = f.read()
        # An unchanged source keeps its time stamp, so the warm-up check of
        # a second run finds the crate checked.
        if old != text:
            write(lib, text)
        return crate

    def forwarded_methods(self, crate):
        """How many methods of a crate forward: the nested functions (named
        `__...`, a name the generated crates use nowhere else) in its
        expansion, printed by rustc +nightly; None without nightly."""
        env = self.env(CARGO_TARGET_DIR=os.path.join(self.out, "checktime", "target-nightly"))
        result = subprocess.run(["cargo", "+nightly", "rustc", "--offline", "-q", "--profile=check", "--",
                                 "-Zunpretty=expanded"], cwd=crate, env=env, capture_output=True, text=True)
        if result.returncode != 0:
            log("checktime: no expansion from rustc +nightly; forwarded methods not counted")
            return None
        return len(re.findall(r"\bfn __\w+", result.stdout))

    def forward_accepted(self):
        """Whether the quorvel under test takes `#[quorvel(forward)]`: a
        one-impl crate of the concrete case must check."""
        crate = self.check_crate("concrete", "forward", 1)
        env = self.env(CARGO_TARGET_DIR=os.path.join(self.out, "checktime", "target"))
        result = subprocess.run(["cargo", "check", "--offline", "-q"], cwd=crate, env=env,
                                capture_output=True, text=True)
        if result.returncode != 0:
            log("checktime: this quorvel does not take `forward` (first lines of the errors below); "
                "the forward form is left out")
            log("\n".join(result.stderr.splitlines()[:12]))
        return result.returncode == 0

    # ---- report -------------------------------------------------------------

    def report(self):
        table = Table()
        self.report_expand(table)
        self.report_builds(table)
        self.report_memory(table)
        self.report_checktime(table)
        lines = table.lines()
        lines += self.report_information()
        lines += self.report_checktime_information()
        print("\n".join(lines))

    def report_expand(self, table):
        expand = self.results.get("expand")
        if not expand:
            return
        for profile, target in [("dev", 0.25), ("opt3", 0.35)]:
            for n in [str(s) for s in expand["sizes"]]:
                row = expand[profile][n]
                table.row(f"expansion {profile} N={n}, extra µs per call, vs synx",
                          row["quorvel"], row["synx"], row["ratio_synx"], target)
        for profile in ["dev", "opt3"]:
            for n in [str(s) for s in expand["sizes"]]:
                row = expand[profile][n]
                table.row(f"expansion {profile} N={n}, vs token walk over quorvel's output",
                          row["quorvel"], row["output_token_walk"], row["ratio_output_walk"], 1.0)

    def report_builds(self, table):
        cold = self.results.get("cold")
        if cold:
            for cell, label in [("dev", "default -j"), ("dev -j2", "-j2"), ("dev -j1", "-j1")]:
                c = cold[cell]
                for what in ["wall", "cpu"]:
                    table.row(f"cold build dev {label}, extra {what.replace('cpu', 'CPU')} s over identity, vs synx",
                              c["quorvel"][f"extra_{what}"], c["synx"][f"extra_{what}"],
                              c[f"ratio_{what}"], 0.4)
        deps = self.results.get("deps")
        if deps:
            c = deps["dev"]
            for what in ["wall", "cpu"]:
                table.row(f"tokio program dev, extra {what.replace('cpu', 'CPU')} s over tokio alone, vs synx",
                          c["quorvel"][f"extra_{what}"], c["synx"][f"extra_{what}"], c[f"ratio_{what}"], 1.0)
        two = self.results.get("twocore")
        if two:
            c = two["tokio"]
            table.row("2 cores, tokio+serde program, whole-build wall s, vs synx",
                      c["quorvel"]["wall"], c["synx"]["wall"], c["ratio_whole_wall"], 1.0)
            table.row("2 cores, tokio+serde program, extra CPU s over none, vs synx",
                      c["quorvel"]["extra_cpu"], c["synx"]["extra_cpu"], c["ratio_cpu"], 2.0)
            c = two["alone"]
            table.row("2 cores, macro alone, extra CPU s over none, vs synx",
                      c["quorvel"]["extra_cpu"], c["synx"]["extra_cpu"], c["ratio_cpu"], 0.7)

    def checktime_forward(self):
        """The checktime results and the form that stands for `forward`:
        the macro's when it was measured, else the hand-written one."""
        result = self.results.get("checktime")
        if not result:
            return None, None
        forms = {c["form"] for c in result["cells"].values()}
        return result, ("forward" if "forward" in forms else "fwdhand")

    def report_checktime(self, table):
        result, fwd = self.checktime_forward()
        if not result:
            return
        cells = result["cells"]
        label = "forward" if fwd == "forward" else "hand fwd"
        sizes = sorted({c["n"] for c in cells.values() if c["case"] == "concrete"})
        if not sizes:
            return
        n = sizes[-1]

        def cell(form):
            return cells.get(f"concrete {form} {n}")

        ours = cell(fwd)
        methods = ours["methods"] if ours else 0
        for base, name, target in [("native", "native async fn", 1.5),
                                   ("today", "today's form (>= 8x)", 0.125)]:
            other = cell(base)
            if ours and other:
                ratio = median_ratio([w for w, _ in ours["runs"]], [w for w, _ in other["runs"]])
                table.row(f"check after touch N={n}, {methods} methods: {label} s vs {name}",
                          ours["wall"], other["wall"], ratio, target)

    def report_checktime_information(self):
        result, fwd = self.checktime_forward()
        if not result:
            return []
        cells = result["cells"]
        lines = ["", f"cargo check after a touch, s wall (medians of {result['reps']} interleaved rounds, "
                     "incremental off; ratios are medians of the per-round ratios):"]
        by_case = {}
        for c in cells.values():
            by_case.setdefault((c["case"], c["n"], c["methods"]), {})[c["form"]] = c
        for (case, n, methods), forms in sorted(by_case.items()):
            text = ", ".join(f"{form} {forms[form]['wall']:.2f}" for form in gen_check.FORMS if form in forms)
            if forms.get("forward", {}).get("forwarded") is not None:
                text += f" ({forms['forward']['forwarded']} of {methods} methods forwarded by the macro)"
            ratios = []
            for form in ["forward", "fwdhand"]:
                if form in forms and "today" in forms:
                    r = median_ratio([w for w, _ in forms["today"]["runs"]], [w for w, _ in forms[form]["runs"]])
                    ratios.append(f"today / {form} {r:.1f}")
                if form in forms and "native" in forms:
                    r = median_ratio([w for w, _ in forms[form]["runs"]], [w for w, _ in forms["native"]["runs"]])
                    ratios.append(f"{form} / native {r:.2f}")
            lines.append(f"  {case} N={n} ({methods} methods): {text}" + (f"; {', '.join(ratios)}" if ratios else ""))
        return lines

    def report_memory(self, table):
        inproc = self.results.get("inproc")
        if inproc:
            table.row("peak heap per call, bytes per input byte (worst item, opt3)",
                      inproc["quorvel_opt3"]["peak_per_input_byte"], None, None, 150, ratio_target=False)
        scaling = self.results.get("scaling")
        if not scaling:
            return
        biggest = [r for r in scaling["rows"] if r["kind"] == "methods" and r["size"] == 10000]
        if biggest:
            table.row("peak heap of a 10,000-method impl, MB", biggest[0]["peak_bytes"] / 1e6, None, None,
                      100, ratio_target=False)
        for kind in ["body", "methods"]:
            rs = [r for r in scaling["rows"] if r["kind"] == kind]
            for what, key in [("time", "us"), ("peak heap", "peak_bytes")]:
                slope = log_slope([r["tokens"] for r in rs], [r[key] for r in rs])
                table.row(f"scaling ({kind}), {what} growth exponent", slope, None, None, 1.15,
                          ratio_target=False)

    def report_information(self):
        """Rows for information: floors, absolute figures, the breakdown,
        the heap split, the planning figures."""
        lines = ["", "For information (µs per call; seconds; medians of the rounds):"]
        check = self.results.get("check")
        if check:
            lines.append(f"  synx and quorvel agree token for token on {check['items']} items "
                         f"({check['spacing_differences']} punctuation tokens differ in spacing only)")
        expand = self.results.get("expand")
        if expand:
            for profile in ["dev", "opt3"]:
                for n in [str(s) for s in expand["sizes"]]:
                    r = expand[profile][n]
                    lines.append(f"  expansion {profile} N={n}: quorvel {r['quorvel']:.0f}, synx {r['synx']:.0f}, "
                                 f"identity {r['identity']:.0f}, token walk {r['token_walk']:.0f}; quorvel's output "
                                 f"alone: identity {r['output_identity']:.0f}, token walk "
                                 f"{r['output_token_walk']:.0f}")
        breakdown = self.results.get("breakdown")
        if breakdown:
            for profile, r in breakdown["rows"].items():
                lines.append(f"  one call in rustc ({profile}, N={breakdown['n']}, perf samples): "
                             f"core {r['core_us']:.0f}, shim {r['shim_us']:.0f}, "
                             f"compiler {r['compiler_us']:.0f}, of {r['expand_us']:.0f}")
        for part, base in [("cold", "identity"), ("deps", "none")]:
            result = self.results.get(part)
            if not result:
                continue
            for cell in [c for c in ["dev", "dev -j2", "dev -j1", "release"] if c in result]:
                c = result[cell]
                parts = [f"{m} {c[m]['wall']:.2f} wall / {c[m]['cpu']:.2f} CPU"
                         for m in [base, "quorvel", "synx"]]
                extra = ""
                if cell == "release":
                    extra = (f"; extra over {base}: wall {c['ratio_wall']:.2f}, CPU "
                             f"{c['ratio_cpu']:.2f} of synx's")
                label = "small crate" if part == "cold" else "tokio program"
                lines.append(f"  {label} {cell}: " + ", ".join(parts) + extra)
        lines += self.report_twocore()
        inproc = self.results.get("inproc")
        if inproc:
            for profile in ["dev", "opt3"]:
                q, s = inproc[f"quorvel_{profile}"], inproc[f"synx_{profile}"]
                lines.append(f"  in process {profile}: quorvel {q['us_per_item']:.0f} µs per item, synx "
                             f"{s['us_per_item']:.0f} ({s['us_per_item'] / q['us_per_item']:.1f}x)")
            q = inproc["quorvel_opt3"]
            split = ", ".join(f"{k[len('split_'):].replace('_', ' ')} {v:.0f}" for k, v in q.items()
                              if k.startswith("split_"))
            lines.append(f"  heap of a call, bytes per input byte (opt3): {split}; "
                         f"{q['allocs_per_item']:.0f} allocations per item")
        scaling = self.results.get("scaling")
        if scaling:
            lines.append("")
            lines.append(f"  {'scaling case':<14} {'tokens':>8} {'µs/call':>10} {'ns/token':>9} "
                         f"{'peak heap':>11} {'B/token':>8} {'B/in byte':>9}")
            for r in scaling["rows"]:
                lines.append(f"  {r['kind'] + ' ' + str(r['size']):<14} {r['tokens']:>8.0f} {r['us']:>10.1f} "
                             f"{r['ns_per_token']:>9.0f} {r['peak_bytes']:>11.0f} {r['heap_per_token']:>8.0f} "
                             f"{r['peak_per_input_byte']:>9.0f}")
            lines.append("  (growth exponent: slope of log(cost) over log(tokens); 1 is linear)")
            rss = scaling.get("rustc_rss")
            if rss:
                lines.append(f"  10,000-method impl inside rustc (dev macros): peak resident memory above the "
                             f"impl without the attribute, quorvel {rss['quorvel'] / 1e6:.0f} MB, synx "
                             f"{rss['synx'] / 1e6:.0f} MB")
        lines += self.report_plan()
        load = self.results.get("load")
        if load:
            lines.append("")
            lines.append("machine load (1-minute average before / after each part, cores): " +
                         ", ".join(f"{part} {v[0]}/{v[1]} of {v[2]}" for part, v in sorted(load.items())))
        return lines

    def report_twocore(self):
        two = self.results.get("twocore")
        if not two:
            return []
        lines = [f"  2 cores ({two['cores']}, -j{len(cpu_list(two['cores']))}, dev, {two['pairs']} trait/impl "
                 f"pairs, {two['reps']} round{'s' if two['reps'] != 1 else ''}; others' share of those cores during the builds: "
                 f"median {two['others_share'] * 100:.0f} %, at most "
                 f"{two.get('others_share_max', two['others_share']) * 100:.0f} %):"]
        for program, label in [("tokio", "tokio+serde"), ("alone", "macro alone")]:
            c = two[program]
            lines.append(f"    {label}: " + ", ".join(
                f"{m} {c[m]['wall']:.2f} wall / {c[m]['cpu']:.2f} CPU" for m in ["none", "quorvel", "synx"]))
            lines.append(f"      extra over none: quorvel {c['quorvel']['extra_wall']:.2f} wall / "
                         f"{c['quorvel']['extra_cpu']:.2f} CPU, synx {c['synx']['extra_wall']:.2f} wall / "
                         f"{c['synx']['extra_cpu']:.2f} CPU")
            lines.append("      per round, quorvel / synx: whole wall " +
                         ", ".join(f"{r:.2f}" for r in c["wall_ratios"]) + "; extra CPU " +
                         ", ".join(ratio_text(q, s) for q, s in zip(c["quorvel"]["extras_cpu"],
                                                                    c["synx"]["extras_cpu"])))
            b = c["build_script"]
            lines.append(f"      quorvel's build script (cargo --timings): compile {b['compile']:.2f} s + "
                         f"run {b['run']:.2f} s = {b['total']:.2f} s")
        return lines

    def report_plan(self):
        plan = self.results.get("plan")
        if not plan:
            return []
        lines = ["", "Planning (not targets): cold build of the small crate at -j1, dev, seconds per unit:"]
        for macro, units in plan["units"].items():
            total = sum(units.values())
            top = sorted(units.items(), key=lambda kv: -kv[1])
            lines.append(f"  {macro}: {total:.2f} in all; " +
                         ", ".join(f"{name} {secs:.2f}" for name, secs in top))
        rust = plan.get("rust")
        if rust:
            lines.append("  quorvel's Rust compiles, rustc CPU s with cargo's commands: " +
                         ", ".join(f"{name} {secs:.2f}" for name, secs in rust.items()))
        cxx = plan.get("cxx")
        if cxx:
            lines.append("  C++ CPU s, build script's command (" + plan["core_command"] + "):")
            lines.append("    units: " + ", ".join(f"{k} {v:.2f}" for k, v in cxx["units"].items()) +
                         f" (sum {sum(cxx['units'].values()):.2f})")
            top = sorted(cxx["sources"].items(), key=lambda kv: -kv[1])
            lines.append("    source files alone: " + ", ".join(f"{k} {v:.2f}" for k, v in top) +
                         f" (sum {sum(cxx['sources'].values()):.2f})")
            top = sorted(cxx["headers"].items(), key=lambda kv: -kv[1])
            lines.append(f"    standard headers alone (empty file {cxx['empty']:.2f}): " +
                         ", ".join(f"<{k}> {v:.2f}" for k, v in top) +
                         f"; all of them in one file {cxx['all_headers']:.2f}; every header of the "
                         f"core (its own and what they include) in one file {cxx['core_headers']:.2f}")
        return lines


class Table:
    """The table of targets: one row per target, with quorvel's figure, the
    baseline's (synx or a floor), their ratio, the target and whether it is
    met."""

    def __init__(self):
        self.rows = []

    def row(self, name, ours, base, ratio, target, ratio_target=True):
        """A target on `ratio` (quorvel / baseline) or, with `ratio_target`
        false, on quorvel's own figure."""
        value = ratio if ratio_target else ours
        self.rows.append((name, ours, base, ratio, target, value <= target))

    def lines(self):
        header = f"{'target':<74} {'quorvel':>9} {'baseline':>9} {'ratio':>6} {'target':>7}  result"
        lines = [header, "-" * len(header)]
        for name, ours, base, ratio, target, ok in self.rows:
            base_text = figure(base) if base is not None else ""
            ratio_text = f"{ratio:.2f}" if ratio is not None else ""
            bound = f"<= {target:g}"
            lines.append(f"{name:<74} {figure(ours):>9} {base_text:>9} {ratio_text:>6} {bound:>7}  "
                         f"{'met' if ok else 'MISSED'}")
        return lines


def ratio_text(num, den):
    """num / den with two decimals, or the two figures when den is not
    positive (an extra within the noise can come out negative)."""
    return f"{num / den:.2f}" if den > 0 else f"{num:.2f}/{den:.2f}"


def figure(value):
    """Three significant digits, without an exponent."""
    return f"{value:.0f}" if abs(value) >= 100 else f"{value:.3g}"


def extra_cell(samples, base, macros):
    """A build cell: per macro the medians of wall and CPU seconds and of
    their extra over `base`, round by round; and the median of the per-round
    ratios of the first macro's extra to the second's."""
    cell = {}
    for macro, runs in samples.items():
        cell[macro] = {"wall": statistics.median(w for w, _ in runs),
                       "cpu": statistics.median(c for _, c in runs), "runs": runs}
    for macro in macros:
        for i, what in enumerate(["wall", "cpu"]):
            extras = [m[i] - b[i] for m, b in zip(samples[macro], samples[base])]
            cell[macro][f"extra_{what}"] = statistics.median(extras)
            cell[macro][f"extras_{what}"] = extras
    ours, theirs = macros
    for what in ["wall", "cpu"]:
        cell[f"ratio_{what}"] = median_ratio(cell[ours][f"extras_{what}"], cell[theirs][f"extras_{what}"])
    return cell


def per_call(samples, calls):
    """Per-call µs above the crate without attributes (and, for the output
    variants, above the output's text without attributes), and the medians
    of the per-round ratios of quorvel to synx and to the token walk over
    its output."""
    def extra(name, base):
        return [(v - b) / calls * 1e6 for v, b in zip(samples[name], samples[base])]

    row = {"calls": calls, "runs": samples}
    for macro in EXPAND_MACROS[1:]:
        row[f"{macro}_rounds"] = extra(macro, "none")
        row[macro] = statistics.median(row[f"{macro}_rounds"])
    for macro in ["identity", "token_walk"]:
        rounds = extra(f"output_{macro}", "output_none")
        row[f"output_{macro}_rounds"] = rounds
        row[f"output_{macro}"] = statistics.median(rounds)
    row["ratio_synx"] = median_ratio(row["quorvel_rounds"], row["synx_rounds"])
    row["ratio_output_walk"] = median_ratio(row["quorvel_rounds"], row["output_token_walk_rounds"])
    return row


def token_dumps(path):
    """The token listings that `token_dump` left in an expanded crate."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    return [ast.literal_eval(m) for m in re.findall(r'const _: &str\s*=\s*("(?:[^"\\]|\\.)*")\s*;',
                                                    text, flags=re.S)]


def without_spacing(listing):
    return re.sub(r" (joint|alone)$", "", listing, flags=re.M)


def parse_kv(text):
    out = {}
    for line in text.splitlines():
        if "=" in line:
            k, v = line.split("=", 1)
            out[k] = float(v)
    return out


def rustc_into(words, out_dir):
    """A rustc command of cargo's with its outputs in `out_dir` (and without
    `-C incremental`, which the benchmark's builds do not use)."""
    cmd = []
    i = 0
    while i < len(words):
        word = words[i]
        if word == "--out-dir":
            cmd += [word, out_dir]
            i += 2
        elif word == "-C" and i + 1 < len(words) and words[i + 1].startswith("incremental="):
            i += 2
        else:
            cmd.append(word)
            i += 1
    return cmd


def cargo_unit_times(path):
    """{unit: seconds} from the report of `cargo build --timings`."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    match = re.search(r"const UNIT_DATA = (\[.*?\]);\n", text, flags=re.S)
    if not match:
        return {}
    units = {}
    for unit in json.loads(match.group(1)):
        kind = html.unescape(unit.get("target", "")).strip() or "lib"
        if unit.get("mode") == "run-custom-build":
            kind = "build script run"
        name = f"{unit['name']} {kind}"
        units[name] = units.get(name, 0.0) + unit["duration"]
    return units


def cpu_list(cores):
    """The core numbers of a taskset list such as "0,1" or "0-3"."""
    found = []
    for part in cores.split(","):
        first, _, last = part.partition("-")
        found += range(int(first), int(last or first) + 1)
    return found


def cores_busy_seconds(cores):
    """Seconds the given cores have spent busy since boot (/proc/stat: all
    but idle and I/O wait), whoever ran on them."""
    wanted = {f"cpu{n}" for n in cpu_list(cores)}
    ticks = 0
    with open("/proc/stat", encoding="utf-8") as f:
        for line in f:
            fields = line.split()
            if fields and fields[0] in wanted:
                user, nice, system, idle, iowait, irq, softirq, steal = map(int, fields[1:9])
                ticks += user + nice + system + irq + softirq + steal
    return ticks / os.sysconf("SC_CLK_TCK")


def build_script_seconds(rounds):
    """Medians over the rounds of quorvel's build-script compile and run,
    from cargo's unit times."""
    compile_s = [units.get("quorvel build-script", 0.0) for units in rounds]
    run_s = [units.get("quorvel build script run", 0.0) for units in rounds]
    return {"compile": statistics.median(compile_s), "run": statistics.median(run_s),
            "total": statistics.median(c + r for c, r in zip(compile_s, run_s))}


def standard_headers(root):
    """The system headers the core's sources include (those of other
    platforms left out)."""
    found = []
    for path in glob.glob(os.path.join(root, "**", "*.[ch]*"), recursive=True):
        with open(path, encoding="utf-8") as f:
            found += re.findall(r"^#include <([^>]+)>", f.read(), flags=re.M)
    return [h for h in found if h not in ("intrin.h", "windows.h")]


def expand_crate_seconds(stderr):
    """The `expand_crate` time of rustc's -Ztime-passes output."""
    for line in stderr.splitlines():
        if line.rstrip().endswith("\texpand_crate") or line.rstrip().endswith(" expand_crate"):
            return float(line.split("time:")[1].split(";")[0])
    log(stderr)
    sys.exit("no expand_crate line in rustc's -Ztime-passes output")


def log_slope(xs, ys):
    """Least-squares slope of log(y) over log(x)."""
    lx = [math.log(x) for x in xs]
    ly = [math.log(y) for y in ys]
    mx = sum(lx) / len(lx)
    my = sum(ly) / len(ly)
    num = sum((a - mx) * (b - my) for a, b in zip(lx, ly))
    den = sum((a - mx) ** 2 for a in lx)
    return num / den if den else float("nan")


PARTS = ["check", "cold", "expand", "deps", "twocore", "inproc", "scaling", "breakdown", "plan", "checktime"]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("parts", nargs="*", metavar="PART",
                        help="all (default), " + ", ".join(PARTS) + ", or report")
    parser.add_argument("--reps", type=int, default=5, help="interleaved rounds per cell (default 5)")
    parser.add_argument("--sizes", type=int, nargs="+", default=[500, 2000],
                        help="N of the expansion crates (default 500 2000)")
    parser.add_argument("--cores", default="0,1",
                        help="the cores the twocore part pins its builds to, as taskset takes them; "
                             "cargo runs as many jobs (default 0,1)")
    parser.add_argument("--min-seconds", type=float, default=1.0,
                        help="minimum timing per in-process measurement (default 1)")
    parser.add_argument("--check-sizes", type=int, nargs="+", default=[10, 30],
                        help="N of the checktime crates (default 10 30)")
    parser.add_argument("--check-cases", nargs="+", choices=gen_check.CASES,
                        help="checktime cases (default all)")
    parser.add_argument("--check-forms", nargs="+", choices=gen_check.FORMS,
                        help="checktime forms (default all)")
    args = parser.parse_args()
    parts = args.parts or ["all"]
    for part in parts:
        if part not in PARTS + ["all", "report"]:
            parser.error(f"unknown part {part!r}: choose from all, {', '.join(PARTS)}, report")
    if "all" in parts:
        parts = PARTS
    bench = Bench(args)
    for part in parts:
        if part != "report":
            before = os.getloadavg()[0]
            getattr(bench, part)()
            # Other work on the machine skews timings: keep the load beside them.
            bench.results.setdefault("load", {})[part] = [round(before, 1), round(os.getloadavg()[0], 1),
                                                          os.cpu_count()]
            bench.save()
    bench.report()


if __name__ == "__main__":
    main()
