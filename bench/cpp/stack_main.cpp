// Prints how much native stack the macro uses per level of nesting, for the
// kinds of nesting users write: the whole call through the C entry, and each
// recursive step on its own (the parse, the expansion with its visitors, the
// printer and its size count, the shape checker, the output's encoding),
// per level of the source and per level of the parsed tree. The parser's
// bounds (Parser::kTreeLevelStack) must hold the deepest walk's figure per
// tree level with room to spare, in every build (optimised, unoptimised,
// sanitized).
//
// Each measure runs on a thread stack of its own, filled with a pattern
// first; what the step overwrote below its caller's frame is what it used.
//
//   quorvel-stack-use [DEPTH...]   (default 1000 2000)
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "devkit/lexer.h"
#include "devkit/shape.h"
#include "devkit/token_text.h"
#include "expand/expand.h"
#include "ffi/c_entry.h"
#include "ffi/entry.h"
#include "devkit/wire_write.h"
#include "ffi/wire.h"
#include "front/nesting.h"
#include "front/parse.h"
#include "syntax/groups.h"
#include "syntax/printer.h"
#include "syntax/stack_limit.h"

namespace quorvel {
namespace {

constexpr size_t kStack = 32u * 1024 * 1024;
constexpr unsigned char kPaint = 0xA5;
constexpr size_t kSlack = 4096;  // left unpainted below the caller's frame

std::string repeat(const std::string& s, int n) {
  std::string out;
  out.reserve(s.size() * static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

struct Kind {
  const char* name;
  std::function<std::string(int)> item;
};

std::string method(const std::string& params, const std::string& body) {
  return "impl Trait for S { async fn f(&self" + params + ") -> u8 { " + body + " } }";
}

std::vector<Kind> kinds() {
  return {
      {"types", [](int n) { return method(", v: " + repeat("Option<", n) + "u8" + repeat(">", n), "0"); }},
      {"paren patterns", [](int n) { return method(", " + repeat("(", n) + "x" + repeat(")", n) + ": u8", "x"); }},
      {"tuple patterns",
       [](int n) {
         return method(", " + repeat("(", n) + "x" + repeat(",)", n) + ": " + repeat("(", n) + "u8" +
                           repeat(",)", n),
                       "x");
       }},
      {"parentheses", [](int n) { return method("", repeat("(", n) + "1" + repeat(")", n)); }},
      {"blocks", [](int n) { return method("", repeat("{ ", n) + "1" + repeat(" }", n)); }},
      {"closures", [](int n) { return method("", "(" + repeat("|| ", n) + "1)" + repeat("()", n)); }},
      {"unary", [](int n) { return method("", repeat("!", n) + "1"); }},
      {"additions", [](int n) { return method("", "1" + repeat(" + 1", n)); }},
      {"references", [](int n) { return method(", v: " + repeat("&", n) + "u8", "0"); }},
      // Forwarded through a fragment (`$[...]` is an invisible group): the
      // expansion also walks the tree for the grouping to keep.
      {"fwd parentheses", [](int n) { return method("", "$[" + repeat("(", n) + "1" + repeat(")", n) + "]"); }},
      {"fwd additions", [](int n) { return method("", "$[1" + repeat(" + 1", n) + "] * 2"); }},
      {"fwd types", [](int n) { return method(", v: $[" + repeat("Option<", n) + "u8" + repeat(">", n) + "]", "0"); }},
  };
}

// A thread stack of kStack bytes with a guard page below it.
class PaintedStack {
 public:
  PaintedStack() {
    page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    map_ = static_cast<char*>(
        mmap(nullptr, kStack + page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (map_ == MAP_FAILED) {
      map_ = nullptr;
      return;
    }
    mprotect(map_, page_, PROT_NONE);
  }
  ~PaintedStack() {
    if (map_ != nullptr) munmap(map_, kStack + page_);
  }
  PaintedStack(const PaintedStack&) = delete;
  PaintedStack& operator=(const PaintedStack&) = delete;

  bool ok() const { return map_ != nullptr; }
  char* low() const { return map_ + page_; }

  // Runs `f` on this stack.
  void run(const std::function<void()>& f) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstack(&attr, low(), kStack);
    pthread_t thread;
    auto entry = [](void* arg) -> void* {
      (*static_cast<const std::function<void()>*>(arg))();
      return nullptr;
    };
    if (pthread_create(&thread, &attr, entry, const_cast<std::function<void()>*>(&f)) == 0) {
      pthread_join(thread, nullptr);
    }
    pthread_attr_destroy(&attr);
  }

 private:
  size_t page_ = 0;
  char* map_ = nullptr;
};

// Measures one step at a time on the thread of a PaintedStack: paint, run
// the step, see how far down the paint is gone.
class Meter {
 public:
  explicit Meter(char* low) : low_(low) {}

#if defined(__GNUC__)
  [[gnu::noinline]]
#endif
  size_t measure(const std::function<void()>& step) {
    const uintptr_t base = frame_address();
    std::memset(low_, kPaint, base - kSlack - reinterpret_cast<uintptr_t>(low_));
    step();
    const char* p = low_;
    while (static_cast<unsigned char>(*p) == kPaint) ++p;
    return base - reinterpret_cast<uintptr_t>(p);
  }

 private:
  char* low_;
};

int tree_depth(const Node& root) {
  int deepest = 0;
  std::vector<std::pair<const Node*, int>> pending{{&root, 1}};
  while (!pending.empty()) {
    const auto [node, depth] = pending.back();
    pending.pop_back();
    deepest = std::max(deepest, depth);
    for (const Elem& e : node->elems()) {
      if (e.is_node()) pending.push_back({e.node(), depth + 1});
    }
  }
  return deepest;
}

struct Figures {
  bool ok = false;
  std::string failure;
  int tree = 0;
  size_t call = 0, parse = 0, expand = 0, size = 0, print = 0, shape = 0, encode = 0;
};

void measure_kind(Meter& meter, const std::string& source, Figures& f) {
  Lexed lexed;
  LexError lex_error;
  if (!lex(source, lexed, lex_error)) {
    f.failure = "lex error";
    return;
  }
  const TokenStream tokens = with_invisible_groups(lexed.tokens);
  TokenStream numbered = tokens;
  wire::number_trees(numbered, 0);
  const std::vector<uint8_t> item_wire = wire::encode(numbered);
  const std::vector<uint8_t> args_wire = wire::encode(TokenStream{});
  const auto span_count = static_cast<uint32_t>(lexed.spans.size());
  int32_t status = QUORVEL_FAILED;
  f.call = meter.measure([&] {
    QuorvelBuf out{nullptr, 0};
    status = quorvel_expand(args_wire.data(), args_wire.size(), item_wire.data(),
                            item_wire.size(), span_count, &out);
    quorvel_free(out);
  });
  if (status != QUORVEL_OK) {
    f.failure = "the C entry failed";
    return;
  }

  // The same steps one at a time, with bounds that never stop them.
  Arena arena;
  Parser parser(arena, tokens, NestingLimits{kTooDeep, 1 << 30, size_t{1} << 30, 0});
  Item item;
  bool parsed = false;
  f.parse = meter.measure([&] { parsed = parse_annotated_item(parser, item); });
  parser.finish();
  if (!parsed) {
    f.failure = "parse: " + to_string(parser.error().message);
    return;
  }
  f.tree = tree_depth(*item.node);
  std::string shape;
  f.shape = meter.measure([&] { shape = check_shape(*item.node); });
  Fragments fragments(arena);
  const bool forwarded = has_invisible_group(tokens);
  f.expand = meter.measure([&] { expand(fragments, item, false, forwarded); });
  if (fragments.failed()) {
    f.failure = "expand: " + to_string(fragments.failure());
    return;
  }
  size_t size = 0;
  f.size = meter.measure([&] { size = printed_size(*item.node); });
  TokenStream out;
  out.reserve(size);
  f.print = meter.measure([&] { print(item, out); });
  f.encode = meter.measure([&] {
    const wire::CopyPlan plan = wire::plan_copies(out, TokenStream{}, tokens);
    if (!wire::check_output(out, span_count, &plan).ok()) return;
    std::vector<uint8_t> bytes(wire::encoded_size(out, plan));
    wire::encode_into(out, plan, bytes.data());
  });
  f.ok = shape.empty();
  if (!f.ok) f.failure = "shape: " + shape;
}

void print_row(const char* kind, int depth, const Figures& f) {
  if (!f.ok) {
    std::printf("%-15s %6d  %s\n", kind, depth, f.failure.c_str());
    return;
  }
  const double n = depth;
  const size_t walks = std::max({f.expand, f.size, f.print, f.shape, f.encode});
  std::printf("%-15s %6d %6d %7.0f %7.0f %7.0f %7.0f %7.0f %7.0f %7.0f %9.0f\n", kind, depth,
              f.tree, f.call / n, f.parse / n, f.expand / n, f.print / n, f.size / n,
              f.shape / n, f.encode / n, static_cast<double>(walks) / f.tree);
}

int run(const std::vector<int>& depths) {
  PaintedStack stack;
  if (!stack.ok()) {
    std::fprintf(stderr, "quorvel-stack-use: cannot map the stack\n");
    return 1;
  }
  std::printf("bytes of stack per level of the source (tree: levels of the parsed tree;\n"
              "walk/tree: the deepest walk after the parse, per tree level)\n");
  std::printf("%-15s %6s %6s %7s %7s %7s %7s %7s %7s %7s %9s\n", "kind", "depth", "tree",
              "call", "parse", "expand", "print", "size", "shape", "encode", "walk/tree");
  stack.run([&] {
    Meter meter(stack.low());
    for (const Kind& kind : kinds()) {
      for (int depth : depths) {
        Figures f;
        measure_kind(meter, kind.item(depth), f);
        print_row(kind.name, depth, f);
      }
    }
  });
  return 0;
}

}  // namespace
}  // namespace quorvel

int main(int argc, char** argv) {
  std::vector<int> depths;
  for (int i = 1; i < argc; ++i) depths.push_back(std::atoi(argv[i]));
  if (depths.empty()) depths = {1000, 2000};
  for (int d : depths) {
    if (d <= 0) {
      std::fprintf(stderr, "usage: quorvel-stack-use [DEPTH...]\n");
      return 2;
    }
  }
  return quorvel::run(depths);
}
