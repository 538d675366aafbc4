// quorvel-limits [--max-scale 1|10|100]: the limits benchmark. Generates
// large and deeply nested annotated items at 1x, 10x and 100x scale, runs
// the whole attribute (`expand_attribute`: arguments, item parse,
// expansion, printing) on each, and prints a table: outcome, lexing and
// expansion time, time per unit, peak memory and peak stack.
//
// Every case runs in child processes of its own, so that a crash shows as
// the outcome instead of ending the table. One child times the pipeline
// (the best of several runs) and reports its peak memory: the child's
// maximum resident set (wait4) above that of a child expanding an empty
// trait. Another runs the pipeline once on a thread whose stack it painted
// beforehand and reads back how much of it was written: the peak stack
// (thread start-up included, a few KB).
//
// Times: "first" is the first run in a fresh process, as a compiler makes
// the call; "best" the best of up to ten more, with warm caches and a warm
// heap (which favours small inputs). The last column compares each row's
// first-run time per unit with the 1x row of its case: about 1.0 everywhere
// is linear growth.
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "devkit/lexer.h"
#include "ffi/entry.h"

namespace quorvel {
namespace {

using Clock = std::chrono::steady_clock;

std::string repeat(const std::string& s, int n) {
  std::string out;
  out.reserve(s.size() * static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

std::string in_body(const std::string& body) {
  return "impl Trait for S { async fn f(&self, a: bool, x: u32) -> u32 { " + body + " } }";
}

// One row of the table: an item generated at `scale`, `unit` naming what
// `scale` counts.
struct Case {
  const char* name;
  const char* unit;
  std::vector<int> scales;  // 1x, 10x, 100x (and past the bound for nesting)
  std::function<std::string(int)> item;
  // Nesting that the parser does not recurse into (token trees of a macro
  // call): still expands past the bound.
  bool flat = false;
};

std::vector<Case> cases() {
  return {
      {"trait methods", "methods", {100, 1000, 10000},
       [](int n) {
         std::string s = "pub trait Store: Send + Sync {\n";
         for (int i = 0; i < n; ++i) {
           s += "    async fn m" + std::to_string(i) + "(&self, key: &str, n: u32) -> Option<String>;\n";
         }
         return s + "}\n";
       }},
      {"impl methods", "methods", {100, 1000, 10000},
       [](int n) {
         std::string s = "impl Store for Memory {\n";
         for (int i = 0; i < n; ++i) {
           s += "    async fn m" + std::to_string(i) +
                "(&self, key: &str, n: u32) -> Option<String> { self.get(key).await.map(|v| v.repeat(n as usize)) }\n";
         }
         return s + "}\n";
       }},
      {"method body", "KB", {10, 100, 1000},
       [](int kb) {
         std::string body = "let mut x = 0u64;\n";
         while (body.size() < static_cast<size_t>(kb) * 1024) {
           body += "x = x.wrapping_add(self.values[3] * 7 + (x >> 2)); if x > 9 { x -= 1; }\n";
         }
         return "impl Trait for S { async fn f(&self) -> u64 { " + body + " x } }";
       }},
      {"string literal", "KB", {10, 100, 1000},
       [](int kb) {
         return "impl Trait for S { async fn f(&self) -> &'static str { \"" +
                std::string(static_cast<size_t>(kb) * 1024, 's') + "\" } }";
       }},
      {"generic parameters", "params", {10, 100, 1000},
       [](int n) {
         std::string impl_params;
         std::string fn_params;
         for (int i = 0; i < n; ++i) {
           impl_params += "T" + std::to_string(i) + ": Clone + Send, ";
           fn_params += "U" + std::to_string(i) + ": Sync, ";
         }
         return "impl<" + impl_params + "> Trait for S { async fn f<'a, " + fn_params +
                ">(&'a self, x: &'a str) -> &'a str { x } }";
       }},
      {"parameters", "params", {10, 100, 1000},
       [](int n) {
         std::string params;
         for (int i = 0; i < n; ++i) params += ", (a" + std::to_string(i) + ", _): (&str, u8)";
         return "impl Trait for S { async fn f(&self" + params + ") -> usize { 0 } }";
       }},
      {"nested parentheses", "levels", {5, 50, 500, 2000},
       [](int n) { return in_body(repeat("(", n) + "x" + repeat(")", n)); }},
      {"nested blocks", "levels", {5, 50, 500, 2000},
       [](int n) { return in_body(repeat("{ ", n) + "x" + repeat(" }", n)); }},
      {"nested generic types", "levels", {5, 50, 500, 2000},
       [](int n) {
         return "impl Trait for S { async fn f(&self, v: " + repeat("Vec<", n) + "u8" +
                repeat(">", n) + ") -> usize { 0 } }";
       }},
      {"nested patterns", "levels", {5, 50, 500, 2000},
       [](int n) { return in_body("let " + repeat("(", n) + "y" + repeat(",)", n) + " = v; y"); }},
      {"nested token groups", "levels", {5, 50, 500, 2000},
       [](int n) { return in_body("m!" + repeat("[", n) + repeat("]", n) + "; x"); }, true},
  };
}

// What a child reports back through its pipe.
struct Report {
  char outcome[16];
  size_t input_bytes;
  size_t output_tokens;
  double lex_seconds;
  double first_seconds;   // the first run, as a compiler makes it: cold
  double expand_seconds;  // the best of the later runs: warm caches and heap
  size_t stack_bytes;
};

// ---- Child side ----------------------------------------------------------------

constexpr size_t kThreadStack = 16u << 20;
constexpr unsigned char kPaintByte = 0xA5;

enum class Mode { Time, Stack };

struct Job {
  const std::string* source;
  Mode mode;
  Report report;
};

bool is_compile_error(const TokenStream& toks) {
  return toks.size() > 5 && toks[5].is_ident("compile_error");
}

double seconds_since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

void* run_job(void* arg) {
  Job& job = *static_cast<Job*>(arg);
  Report& r = job.report;
  const std::string& source = *job.source;
  r.input_bytes = source.size();
  Lexed lexed;
  LexError err;
  Clock::time_point t0 = Clock::now();
  if (!lex(source, lexed, err)) {
    std::snprintf(r.outcome, sizeof r.outcome, "lex error");
    return nullptr;
  }
  r.lex_seconds = seconds_since(t0);

  {
    Arena arena;
    t0 = Clock::now();
    AttributeOutput out = expand_attribute(arena, TokenStream{}, lexed.tokens);
    r.first_seconds = seconds_since(t0);
    r.output_tokens = out.tokens.size();
    const char* outcome = !out.ok ? "INTERNAL" : is_compile_error(out.tokens) ? "error" : "expanded";
    std::snprintf(r.outcome, sizeof r.outcome, "%s", outcome);
  }
  if (job.mode == Mode::Stack) return nullptr;
  // The best of up to 10 more runs, stopping after half a second.
  double best = 1e30;
  Clock::time_point start = Clock::now();
  for (int i = 0; i < 10 && (i < 2 || seconds_since(start) < 0.5); ++i) {
    Arena arena;
    t0 = Clock::now();
    AttributeOutput out = expand_attribute(arena, TokenStream{}, lexed.tokens);
    best = std::min(best, seconds_since(t0));
  }
  r.expand_seconds = best;
  return nullptr;
}

// The bytes at the low end of `stack` still holding kPaintByte: the stack
// grows down from the high end, so the rest was written.
size_t stack_used(const unsigned char* stack, size_t size) {
  size_t untouched = 0;
  while (untouched < size && stack[untouched] == kPaintByte) ++untouched;
  return size - untouched;
}

[[noreturn]] void child_main(const std::string& source, Mode mode, int fd) {
  Job job{&source, mode, Report{}};
  std::snprintf(job.report.outcome, sizeof job.report.outcome, "no report");
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // In Stack mode the thread runs on a painted stack of ours.
  unsigned char* stack = nullptr;
  if (mode == Mode::Stack) {
    stack = static_cast<unsigned char*>(std::aligned_alloc(4096, kThreadStack));
    if (stack != nullptr) {
      std::memset(stack, kPaintByte, kThreadStack);
      pthread_attr_setstack(&attr, stack, kThreadStack);
    }
  } else {
    pthread_attr_setstacksize(&attr, kThreadStack);
  }
  pthread_t thread;
  if (pthread_create(&thread, &attr, run_job, &job) == 0) pthread_join(thread, nullptr);
  if (stack != nullptr) job.report.stack_bytes = stack_used(stack, kThreadStack);
  ssize_t written = write(fd, &job.report, sizeof job.report);
  _exit(written == static_cast<ssize_t>(sizeof job.report) ? 0 : 1);
}

// ---- Parent side ---------------------------------------------------------------

struct Measured {
  Report report{};
  long max_rss_kb = 0;
};

Measured measure(const Case& c, int scale, Mode mode) {
  Measured m;
  std::snprintf(m.report.outcome, sizeof m.report.outcome, "not run");
  int fds[2];
  if (pipe(fds) != 0) return m;
  // The child generates its input: the item's text is part of what a call
  // holds in memory. The parent stays small, so the baseline holds.
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    child_main(c.item(scale), mode, fds[1]);
  }
  close(fds[1]);
  Report r{};
  const ssize_t got = read(fds[0], &r, sizeof r);
  close(fds[0]);
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  m.max_rss_kb = usage.ru_maxrss;
  if (got == static_cast<ssize_t>(sizeof r)) {
    m.report = r;
  } else if (WIFSIGNALED(status)) {
    std::snprintf(m.report.outcome, sizeof m.report.outcome, "CRASH sig %d", WTERMSIG(status));
  }
  return m;
}

// The resident set of a child that only reports: subtracted as the baseline.
long baseline_rss_kb() {
  Case empty{"", "", {0}, [](int) { return std::string("trait T {}"); }};
  return measure(empty, 0, Mode::Time).max_rss_kb;
}

// Both children of one row: times and memory from the first, the stack from
// the second; a crash in either is the outcome.
Measured measure_row(const Case& c, int scale) {
  Measured m = measure(c, scale, Mode::Time);
  const Measured stack = measure(c, scale, Mode::Stack);
  m.report.stack_bytes = stack.report.stack_bytes;
  if (std::strcmp(stack.report.outcome, m.report.outcome) != 0) m.report = stack.report;
  return m;
}

int run(int max_scale) {
  const long base = baseline_rss_kb();
  std::printf("quorvel-limits: whole attribute (expand_attribute) per case; memory is the\n");
  std::printf("child's peak resident set above a %.1f MB baseline, stack the peak stack use.\n\n",
              static_cast<double>(base) / 1024.0);
  std::printf("%-22s %7s %-7s %9s %-9s %8s %9s %8s %12s %9s %9s %7s\n", "case", "scale", "unit",
              "input KB", "outcome", "lex ms", "first ms", "best ms", "first us/unit",
              "memory MB", "stack KB", "growth");
  bool bad = false;
  for (const Case& c : cases()) {
    double first_per_unit = 0;
    for (size_t i = 0; i < c.scales.size(); ++i) {
      if (i > 0 && i < 3 && c.scales[i] / c.scales[0] > max_scale) break;
      if (i >= 3 && max_scale < 100) break;
      const int scale = c.scales[i];
      const Measured m = measure_row(c, scale);
      const Report& r = m.report;
      const double per_unit = r.first_seconds * 1e6 / scale;
      if (i == 0) first_per_unit = per_unit;
      const bool expected_error = i >= 3 && !c.flat;
      const bool ok = expected_error ? std::strcmp(r.outcome, "error") == 0
                                     : std::strcmp(r.outcome, "expanded") == 0;
      bad = bad || !ok;
      char growth[16] = "";
      if (i > 0 && i < 3 && first_per_unit > 0) {
        std::snprintf(growth, sizeof growth, "%.2f", per_unit / first_per_unit);
      }
      std::printf("%-22s %6dx %-7s %9.1f %-9s %8.2f %9.2f %8.2f %12.3f %9.1f %9.1f %7s\n",
                  c.name, scale / c.scales[0], c.unit,
                  static_cast<double>(r.input_bytes) / 1024.0, r.outcome, r.lex_seconds * 1e3,
                  r.first_seconds * 1e3, r.expand_seconds * 1e3, per_unit,
                  static_cast<double>(std::max(0L, m.max_rss_kb - base)) / 1024.0,
                  static_cast<double>(r.stack_bytes) / 1024.0, growth);
      std::fflush(stdout);
    }
  }
  std::printf("\nscale: 1x = %s; nesting cases also run at 400x, past the parser's bound,\n",
              "the smallest size of each case");
  std::printf("where the expected outcome is one compile error.\n");
  if (bad) std::printf("UNEXPECTED OUTCOME in the table above\n");
  return bad ? 1 : 0;
}

}  // namespace
}  // namespace quorvel

int main(int argc, char** argv) {
  int max_scale = 100;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--max-scale") == 0 && i + 1 < argc) {
      max_scale = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: quorvel-limits [--max-scale 1|10|100]\n");
      return 2;
    }
  }
  return quorvel::run(max_scale);
}
