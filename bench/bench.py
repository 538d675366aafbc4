#!/usr/bin/env python3
"""quorvel's benchmarks against baselines built on the usual parsing crates.

Run through scripts/bench.sh. Parts (default: all):

  cold     clean `cargo build` of a small crate using #[quorvel] against the
           same crate using the syn-based parse-and-print macro (dev and
           release, default jobs and -j1), interleaved runs, medians
  expand   macro expansion inside rustc (nightly -Ztime-passes): a crate of
           N traits and N impls expanded by quorvel, identity, token walk and
           parse-and-print, per invocation above the crate without macros
  inproc   the whole pipeline without the compiler: quorvel's C entry over
           pre-lexed items against syn's parse-and-print on proc-macro2's
           own tokens
  scaling  time and peak heap against the size of a method body and the
           number of methods; writes docs/perf/scaling.svg
  breakdown  where one quorvel call's time goes inside rustc (perf samples,
           skipped without perf): the C++ core, the Rust shim (with the
           proc_macro client code it runs) and the compiler

Everything is built in bench/out (or $QUORVEL_BENCH_OUT); the syn crates
come from Debian's packaged sources through a private CARGO_HOME. Results go
to out/results.json, and one table of ratios is printed at the end.
"""

import argparse
import glob
import json
import math
import os
import re
import resource
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BENCH = os.path.join(ROOT, "bench")
sys.path.insert(0, BENCH)
import gen  # noqa: E402
import svgplot  # noqa: E402

DEBIAN_REGISTRY = "/usr/share/cargo/registry"
# proc-macro2 1.0.47 (Debian's) enables an unstable feature that newer
# nightlies dropped; allowing only the other one makes its build script leave
# both off.
NIGHTLY_RUSTFLAGS = "-Zallow-features=proc_macro_span"
MACROS = ["identity", "token_walk", "parse_print", "quorvel"]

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
    """Wall and CPU (user + system of the children) seconds of one command."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    run(cmd, cwd=cwd, env=env)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu


class Bench:
    def __init__(self, args):
        self.args = args
        self.out = os.path.abspath(os.environ.get("QUORVEL_BENCH_OUT", os.path.join(BENCH, "out")))
        os.makedirs(self.out, exist_ok=True)
        self.cargo_home = os.path.join(BENCH, ".cargo-home")
        self.results = {}
        results_path = os.path.join(self.out, "results.json")
        if os.path.exists(results_path):
            with open(results_path, encoding="utf-8") as f:
                self.results = json.load(f)
        self.setup_cargo_home()

    # ---- environment -------------------------------------------------------

    def setup_cargo_home(self):
        """A private CARGO_HOME whose crates-io is Debian's directory source."""
        os.makedirs(self.cargo_home, exist_ok=True)
        config = (
            "[source.crates-io]\n"
            'replace-with = "debian"\n\n'
            "[source.debian]\n"
            f'directory = "{DEBIAN_REGISTRY}"\n\n'
            "[net]\n"
            "offline = true\n"
        )
        with open(os.path.join(self.cargo_home, "config.toml"), "w", encoding="utf-8") as f:
            f.write(config)
        if not os.path.isdir(os.path.join(DEBIAN_REGISTRY, "syn-1.0.107")) and not glob.glob(
            os.path.join(DEBIAN_REGISTRY, "syn-1.*")
        ):
            sys.exit("Debian's syn sources are missing: apt-get install -y librust-syn-dev "
                     "librust-quote-dev librust-proc-macro2-dev")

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

    # ---- cold build --------------------------------------------------------

    def tiny_crate(self, macro):
        """The small crate of the cold-build benchmark, using `macro`."""
        deps = {
            "quorvel": f'quorvel = {{ path = "{ROOT}" }}',
            "parse_print": f'bench_syn_print = {{ path = "{BENCH}/macros/syn-print" }}',
            "identity": f'bench_floor = {{ path = "{BENCH}/macros/floor" }}',
        }
        crate = os.path.join(self.out, "cold", macro)
        os.makedirs(os.path.join(crate, "src"), exist_ok=True)
        manifest = (
            "[package]\n"
            f'name = "tiny_{macro}"\n'
            'version = "0.0.0"\n'
            'edition = "2021"\n\n'
            "[dependencies]\n"
            f"{deps[macro]}\n\n"
            "[workspace]\n"
        )
        with open(os.path.join(crate, "Cargo.toml"), "w", encoding="utf-8") as f:
            f.write(manifest)
        gen.main(["gen.py", "tiny", macro, os.path.join(crate, "src", "lib.rs")])
        return crate

    def cold(self):
        reps = self.args.reps
        crates = {m: self.tiny_crate(m) for m in ["quorvel", "parse_print", "identity"]}
        env = self.env()
        # Resolve the lock files once, outside the timed runs.
        for crate in crates.values():
            run(["cargo", "generate-lockfile", "--offline"], cwd=crate, env=env)
        cells = [("dev", []), ("dev -j1", ["-j1"]), ("release", ["--release"]),
                 ("release -j1", ["--release", "-j1"])]
        cold = {}
        for name, flags in cells:
            samples = {m: [] for m in crates}
            for rep in range(reps):
                for macro, crate in crates.items():
                    shutil.rmtree(os.path.join(crate, "target"), ignore_errors=True)
                    wall, cpu = timed(["cargo", "build", "--offline", "-q"] + flags, cwd=crate, env=env)
                    samples[macro].append((wall, cpu))
                    log(f"cold {name} run {rep + 1}/{reps} {macro}: {wall:.2f} s wall, {cpu:.2f} s CPU")
            cell = {}
            for macro, runs in samples.items():
                cell[macro] = {
                    "wall": statistics.median(w for w, _ in runs),
                    "cpu": statistics.median(c for _, c in runs),
                    "runs": runs,
                }
            profile_dir = os.path.join(crates["quorvel"], "target", "release" if "release" in flags else "debug")
            cell["core_command"] = self.core_command(profile_dir)
            cold[name] = cell
        cold["reps"] = reps
        cold["jobs"] = os.cpu_count()
        self.results["cold"] = cold
        self.save()

    def core_command(self, profile_dir):
        """How build.rs compiled the core in the newest build under a target
        directory's profile directory (target/debug, target/release)."""
        stamps = glob.glob(os.path.join(profile_dir, "build", "quorvel-*", "out", "quorvel_core.cmd"))
        if not stamps:
            return ""
        newest = max(stamps, key=os.path.getmtime)
        with open(newest, encoding="utf-8") as f:
            return " ".join(f.read().split("\n"))

    # ---- macro builds for the compiler benchmarks ---------------------------

    def build_macros(self, profile, toolchain):
        """Builds quorvel and the baselines; returns {macro: dylib path}.

        `dev` is cargo's default dev profile; `opt3` builds every macro at
        opt-level 3 (quorvel's core then at -O2).
        """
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
            "identity": os.path.join(b_target, subdir, "libbench_floor.so"),
            "token_walk": os.path.join(b_target, subdir, "libbench_floor.so"),
            "parse_print": os.path.join(b_target, subdir, "libbench_syn_print.so"),
        }
        return libs, os.path.join(q_target, subdir), os.path.join(b_target, subdir)

    # ---- expansion in the compiler -----------------------------------------

    def expand_time(self, source, libs):
        """Seconds rustc spends in `expand_crate` for `source`."""
        cmd = ["rustc", "+nightly", "--edition", "2021", "--crate-type", "lib",
               "-Zunpretty=expanded", "-Ztime-passes", "-o", os.devnull,
               "--extern", f"quorvel={libs['quorvel']}",
               "--extern", f"bench_floor={libs['identity']}",
               "--extern", f"bench_syn_print={libs['parse_print']}", source]
        result = run(cmd, env=self.env(), timeout=120, tries=3)
        return expand_crate_seconds(result.stderr)

    def expand(self):
        reps = self.args.reps
        sizes = self.args.sizes
        expand = {"reps": reps, "sizes": sizes}
        for profile in ["dev", "opt3"]:
            libs, q_dir, _ = self.build_macros(profile, "nightly")
            command = self.core_command(q_dir)
            per_profile = {"core_command": command}
            for n in sizes:
                crates = {}
                for macro in ["none"] + MACROS:
                    path = os.path.join(self.out, "expand", f"n{n}_{macro}.rs")
                    os.makedirs(os.path.dirname(path), exist_ok=True)
                    gen.main(["gen.py", "crate", str(n), macro, path])
                    crates[macro] = path
                samples = {m: [] for m in crates}
                for rep in range(reps):
                    for macro, path in crates.items():
                        samples[macro].append(self.expand_time(path, libs))
                    log(f"expand {profile} N={n} run {rep + 1}/{reps}: " +
                        ", ".join(f"{m} {samples[m][-1]:.3f}" for m in crates))
                base = statistics.median(samples["none"])
                calls = 2 * n
                row = {"none_s": base, "calls": calls}
                for macro in MACROS:
                    med = statistics.median(samples[macro])
                    row[macro] = {"expand_s": med, "us_per_call": (med - base) / calls * 1e6,
                                  "runs": samples[macro]}
                row["output_floor"] = self.output_floor(n, libs, calls, reps)
                per_profile[str(n)] = row
            expand[profile] = per_profile
        self.results["expand"] = expand
        self.save()

    def output_floor(self, n, libs, calls, reps):
        """What quorvel's output costs the compiler by itself: the crate as
        quorvel expands it (printed by the in-process driver), its traits and
        impls annotated with identity and with token walk, per call above the
        same text without attributes."""
        items = os.path.join(self.out, "expand", f"n{n}_items.rs")
        gen.main(["gen.py", "items", str(n), items])
        printed = run(self.drivers()["quorvel_opt3"] + [items, "--print"]).stdout.splitlines()
        structs = "".join(gen.struct_item(i) for i in range(n))
        variants = {}
        for macro in ["none", "identity", "token_walk"]:
            use, attr = gen.MACROS[macro]
            body = "\n".join(f"{attr}\n{line}" for line in printed)
            path = os.path.join(self.out, "expand", f"n{n}_expanded_{macro}.rs")
            with open(path, "w", encoding="utf-8") as f:
                f.write(gen.PRELUDE + use + "\n" + structs + body + "\n")
            variants[macro] = path
        samples = {m: [] for m in variants}
        for _ in range(reps):
            for macro, path in variants.items():
                samples[macro].append(self.expand_time(path, libs))
        base = statistics.median(samples["none"])
        return {m: (statistics.median(samples[m]) - base) / calls * 1e6 for m in ["identity", "token_walk"]}

    # ---- in-process ---------------------------------------------------------

    def core_archive(self, subdir_path):
        """The newest libquorvel_core.a that build.rs made under a target dir."""
        found = glob.glob(os.path.join(subdir_path, "build", "quorvel-*", "out", "libquorvel_core.a"))
        if not found:
            sys.exit(f"no libquorvel_core.a under {subdir_path}")
        return max(found, key=os.path.getmtime)

    def lexer_library(self):
        """The lexer for the drivers, which lex their input before timing.
        build.rs leaves it out of the macro (the macro receives tokens), so
        the drivers get it from here: one object per source in an archive
        linked after the core's, so that a member is only used for what the
        core's archive lacks."""
        lib = os.path.join(self.out, "liblexer.a")
        cxx = os.environ.get("CXX", "c++").split()
        objects = []
        for source in ["syntax/lexer.cpp", "syntax/unicode_tables.cpp", "syntax/literal_check.cpp"]:
            obj = os.path.join(self.out, "lexer-" + os.path.basename(source) + ".o")
            run(cxx + ["-std=c++17", "-O2", "-I", os.path.join(ROOT, "src", "core"), "-c",
                       os.path.join(ROOT, "src", "core", source), "-o", obj])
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
                   os.path.join(BENCH, "cpp", "inproc_main.cpp"), archive, self.lexer_library(),
                   "-o", exe])
        return exe

    @staticmethod
    def parse_kv(text):
        out = {}
        for line in text.splitlines():
            if "=" in line:
                k, v = line.split("=", 1)
                out[k] = float(v)
        return out

    def drivers(self):
        """C++ drivers over the core as cargo builds it for the dev profile
        and at opt-level 3, and the baseline's in-process programs (built
        once per run)."""
        if getattr(self, "_drivers", None):
            return self._drivers
        progs = {}
        for profile in ["dev", "opt3"]:
            _, q_dir, b_dir = self.build_macros(profile, None)
            progs[f"quorvel_{profile}"] = [self.driver(self.core_archive(q_dir), profile)]
            progs[f"syn_{profile}"] = [os.path.join(b_dir, "bench_inproc")]
            progs[f"command_{profile}"] = self.core_command(q_dir)
        self._drivers = progs
        return progs

    def inproc(self):
        progs = self.drivers()
        n = self.args.sizes[0]
        items = os.path.join(self.out, f"items{n}.rs")
        gen.main(["gen.py", "items", str(n), items])
        seconds = str(self.args.min_seconds)
        inproc = {"items_file": items}
        for profile in ["dev", "opt3"]:
            inproc[f"command_{profile}"] = progs[f"command_{profile}"]
            for who in ["quorvel", "syn"]:
                result = run(progs[f"{who}_{profile}"] + [items, seconds], env=self.env(**DRIVER_ENV))
                inproc[f"{who}_{profile}"] = self.parse_kv(result.stdout)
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
            os.makedirs(os.path.dirname(path), exist_ok=True)
            gen.main(["gen.py", kind, str(size), path])
            result = run(exe + [path, seconds], env=self.env(**DRIVER_ENV))
            kv = self.parse_kv(result.stdout)
            row = {"kind": kind, "size": size, "bytes": kv["bytes"], "tokens": kv["input_tokens"],
                   "us": kv["us_per_item"], "peak_bytes": kv["peak_heap_bytes"]}
            row["ns_per_token"] = row["us"] * 1000 / row["tokens"]
            row["heap_per_token"] = row["peak_bytes"] / row["tokens"]
            rows.append(row)
            log(f"scaling {kind} {size}: {row}")
        self.results["scaling"] = {"rows": rows, "command": progs["command_opt3"]}
        self.save()
        svg = os.path.join(ROOT, "docs", "perf", "scaling.svg")
        os.makedirs(os.path.dirname(svg), exist_ok=True)
        svgplot.write_scaling_plot(rows, svg)
        log(f"wrote {svg}")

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

    # ---- report -------------------------------------------------------------

    def report(self):
        lines = []
        header = f"{'measure':<58} {'ours':>10} {'baseline':>10} {'ratio':>7} {'target':>8}  result"
        lines.append(header)
        lines.append("-" * len(header))

        def row(name, ours, base, ratio, target, ok, unit=""):
            mark = "met" if ok else "MISSED"
            lines.append(f"{name:<58} {ours:>9.3g}{unit:1} {base:>9.3g}{unit:1} {ratio:>7.2f} {target:>8}  {mark}")

        cold = self.results.get("cold")
        if cold:
            for cell in ["dev", "dev -j1", "release", "release -j1"]:
                q, s = cold[cell]["quorvel"], cold[cell]["parse_print"]
                r = q["wall"] / s["wall"]
                row(f"cold build {cell}: wall s, quorvel vs syn parse-and-print",
                    q["wall"], s["wall"], r, "<= 0.50", r <= 0.5)
                rc = q["cpu"] / s["cpu"]
                lines.append(f"{'  (CPU s, for information)':<58} {q['cpu']:>9.3g}  {s['cpu']:>9.3g}  {rc:>7.2f}")
        expand = self.results.get("expand")
        if expand:
            for n in [str(s) for s in expand["sizes"]]:
                dev = expand["dev"][n]
                q = dev["quorvel"]["us_per_call"]
                tw = dev["token_walk"]["us_per_call"]
                pp = dev["parse_print"]["us_per_call"]
                row(f"expansion dev N={n}: us/call, quorvel vs token walk", q, tw, q / tw, "<= 1.30",
                    q / tw <= 1.3)
                row(f"expansion dev N={n}: us/call, quorvel vs parse-and-print", q, pp, q / pp, "<= 0.25",
                    q / pp <= 0.25)
                floor = dev.get("output_floor")
                if floor:
                    lines.append(f"{'  (quorvel output alone: identity / token walk over it)':<58} "
                                 f"{floor['identity']:>9.3g}  {floor['token_walk']:>9.3g}  "
                                 f"{q / floor['token_walk']:>7.2f}  (quorvel / token walk over the output)")
                opt = expand["opt3"][n]
                q3 = opt["quorvel"]["us_per_call"]
                pp3 = opt["parse_print"]["us_per_call"]
                row(f"expansion opt3 N={n}: us/call, quorvel vs parse-and-print", q3, pp3, q3 / pp3,
                    "<= 0.50", q3 / pp3 <= 0.5)
                floor3 = opt.get("output_floor")
                if floor3:
                    lines.append(f"{'  (quorvel output alone: identity / token walk over it)':<58} "
                                 f"{floor3['identity']:>9.3g}  {floor3['token_walk']:>9.3g}  "
                                 f"{q3 / floor3['token_walk']:>7.2f}  (quorvel / token walk over the output)")
        breakdown = self.results.get("breakdown")
        if breakdown:
            for profile, r in breakdown["rows"].items():
                lines.append(f"one call in rustc ({profile}, N={breakdown['n']}, perf samples): "
                             f"core {r['core_us']:.0f} us, shim {r['shim_us']:.0f} us, "
                             f"compiler {r['compiler_us']:.0f} us, of {r['expand_us']:.0f}")
        inproc = self.results.get("inproc")
        if inproc:
            q = inproc["quorvel_opt3"]["mb_per_s"]
            s = inproc["syn_opt3"]["mb_per_s"]
            row("in-process opt3: MB/s, quorvel pipeline vs syn parse+print", q, s, q / s, ">= 10", q / s >= 10)
            qd = inproc["quorvel_dev"]["mb_per_s"]
            sd = inproc["syn_dev"]["mb_per_s"]
            lines.append(f"{'  (dev profile, for information)':<58} {qd:>9.3g}  {sd:>9.3g}  {qd / sd:>7.2f}")
        scaling = self.results.get("scaling")
        if scaling:
            lines.append("")
            lines.append(f"{'scaling case':<16} {'tokens':>8} {'us/call':>10} {'ns/token':>9} "
                         f"{'peak heap':>11} {'bytes/token':>11}")
            for r in scaling["rows"]:
                lines.append(f"{r['kind'] + ' ' + str(r['size']):<16} {r['tokens']:>8.0f} {r['us']:>10.1f} "
                             f"{r['ns_per_token']:>9.0f} {r['peak_bytes']:>11.0f} {r['heap_per_token']:>11.0f}")
            lines.append("growth exponent: slope of log(cost) over log(tokens); 1 is linear")
            for kind in ["body", "methods"]:
                rs = [r for r in scaling["rows"] if r["kind"] == kind]
                for what, key in [("time", "us"), ("peak heap", "peak_bytes")]:
                    slope = log_slope([r["tokens"] for r in rs], [r[key] for r in rs])
                    lines.append(f"{'scaling ' + kind + ': ' + what + ' growth exponent':<58} "
                                 f"{slope:>9.2f}  {'':>10} {'':>7} {'<= 1.15':>8}  "
                                 f"{'met' if slope <= 1.15 else 'MISSED'}")
        load = self.results.get("load")
        if load:
            lines.append("")
            lines.append("machine load (1-minute average before / after each part, cores): " +
                         ", ".join(f"{part} {v[0]}/{v[1]} of {v[2]}" for part, v in sorted(load.items())))
        print("\n".join(lines))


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


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("parts", nargs="*", metavar="PART",
                        help="all (default), cold, expand, inproc, scaling, breakdown, or report")
    parser.add_argument("--reps", type=int, default=5, help="interleaved runs per cell (default 5)")
    parser.add_argument("--sizes", type=int, nargs="+", default=[500, 2000],
                        help="N of the expansion crates (default 500 2000)")
    parser.add_argument("--min-seconds", type=float, default=1.0,
                        help="minimum timing per in-process measurement (default 1)")
    args = parser.parse_args()
    parts = args.parts or ["all"]
    known = {"all", "cold", "expand", "inproc", "scaling", "breakdown", "report"}
    for part in parts:
        if part not in known:
            parser.error(f"unknown part {part!r}: choose from {', '.join(sorted(known))}")
    if "all" in parts:
        parts = ["cold", "expand", "inproc", "scaling", "breakdown"]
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
