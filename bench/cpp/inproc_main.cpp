// quorvel-bench-inproc FILE [MIN_SECONDS]: the macro's whole pipeline outside
// the compiler, as the shim drives it.
// quorvel-bench-inproc FILE --print: prints the expansion of every item as
// plain tokens instead (for the benchmark of what the output alone costs).
//
// FILE holds items (traits and impls). It is lexed once and split after every
// top-level brace group; each item becomes an input buffer in the wire format
// with its own span table, exactly as the shim would send it. The timed part
// is what one macro call costs inside the core: `quorvel_expand` (decode,
// parse, expand, print, encode) and `quorvel_free`. Passes over all items
// repeat until MIN_SECONDS (default 1) have gone by; the fastest pass is
// reported as `key=value` lines.
//
// Memory: global operator new/delete are replaced by counting versions, so
// the report also gives the peak of live heap bytes during one call (the
// largest over all items), counting what the shim holds during the call
// too: the input buffers it encoded and the output buffer the core returns.
// `peak_per_input_byte` is the largest over the items of that peak divided
// by the item's source bytes. The `split_*` lines say what the heap of a
// call holds, summed over the items and divided by their source bytes: the
// input wire buffers, the decoded input tokens, the syntax tree and what
// else the expansion keeps until it returns (`tree`), the output tokens,
// what the expansion allocated and freed before returning (`transient`),
// and the output wire buffer.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "../../tools/tool_support.h"
#include "devkit/lexer.h"
#include "devkit/token_text.h"
#include "ffi/c_entry.h"
#include "ffi/entry.h"
#include "devkit/wire_write.h"
#include "ffi/wire.h"

namespace {

// Heap accounting for this benchmark program only (single-threaded).
size_t g_live = 0;
size_t g_peak = 0;
size_t g_allocs = 0;

// Every block carries its size in a header so that delete can count it.
constexpr size_t kHeader = alignof(std::max_align_t);

void* counted_alloc(size_t size) {
  void* block = std::malloc(size + kHeader);
  if (block == nullptr) throw std::bad_alloc();
  *static_cast<size_t*>(block) = size;
  g_live += size;
  ++g_allocs;
  if (g_live > g_peak) g_peak = g_live;
  return static_cast<char*>(block) + kHeader;
}

void counted_free(void* p) {
  if (p == nullptr) return;
  void* block = static_cast<char*>(p) - kHeader;
  g_live -= *static_cast<size_t*>(block);
  std::free(block);
}

}  // namespace

void* operator new(size_t size) { return counted_alloc(size); }
void* operator new[](size_t size) { return counted_alloc(size); }
void operator delete(void* p) noexcept { counted_free(p); }
void operator delete[](void* p) noexcept { counted_free(p); }
void operator delete(void* p, size_t) noexcept { counted_free(p); }
void operator delete[](void* p, size_t) noexcept { counted_free(p); }

namespace {

// The attribute's arguments: an empty stream (`#[quorvel]`).
const uint8_t kNoArgs[4] = {0, 0, 0, 0};

using quorvel::Tok;
using quorvel::TokenStream;
using quorvel::TokKind;

struct Input {
  TokenStream toks;
  std::vector<uint8_t> wire;
  uint32_t span_count = 0;
  size_t tokens = 0;
  size_t source_bytes = 0;
};

// The item's tokens with spans renumbered as the shim numbers them: one
// table entry per token tree, a group's Close sharing its Open's entry.
Input make_input(const TokenStream& all, size_t begin, size_t end, size_t bytes) {
  TokenStream item(all.begin() + static_cast<std::ptrdiff_t>(begin),
                   all.begin() + static_cast<std::ptrdiff_t>(end));
  const uint32_t next = quorvel::wire::number_trees(item, 0);
  Input in;
  in.wire = quorvel::wire::encode(item);
  in.toks = item;
  in.span_count = next;
  in.tokens = item.size();
  in.source_bytes = bytes;
  return in;
}

// Splits after each top-level brace group; an item's source bytes run from
// the end of the previous item to the end of its closing brace.
std::vector<Input> split_items(const quorvel::Lexed& lexed, size_t source_len) {
  std::vector<Input> items;
  int depth = 0;
  size_t begin = 0;
  uint32_t byte_begin = 0;
  for (size_t i = 0; i < lexed.tokens.size(); ++i) {
    const Tok& t = lexed.tokens[i];
    if (t.kind == TokKind::Open) ++depth;
    if (t.kind != TokKind::Close) continue;
    --depth;
    if (depth != 0 || t.delim != quorvel::Delim::Brace) continue;
    const uint32_t byte_end = lexed.spans[quorvel::span::index_of(t.span)].end;
    items.push_back(make_input(lexed.tokens, begin, i + 1, byte_end - byte_begin));
    begin = i + 1;
    byte_begin = byte_end;
  }
  if (!items.empty()) items.back().source_bytes += source_len - byte_begin;
  return items;
}

// One macro call; returns the output size in bytes, or 0 on failure.
size_t expand_one(const Input& in) {
  QuorvelBuf out{nullptr, 0};
  const int32_t status = quorvel_expand(kNoArgs, sizeof kNoArgs, in.wire.data(), in.wire.size(),
                                        in.span_count, &out);
  const size_t size = status == QUORVEL_OK ? out.len : 0;
  if (status != QUORVEL_OK) {
    std::fprintf(stderr, "expansion failed: %.*s\n", static_cast<int>(out.len),
                 reinterpret_cast<const char*>(out.data));
  }
  quorvel_free(out);
  return size;
}

// The output's token count, read from the front of the buffer.
uint32_t output_tokens(const Input& in) {
  QuorvelBuf out{nullptr, 0};
  uint32_t count = 0;
  if (quorvel_expand(kNoArgs, sizeof kNoArgs, in.wire.data(), in.wire.size(), in.span_count, &out) ==
          QUORVEL_OK &&
      out.len >= 4) {
    count = static_cast<uint32_t>(out.data[0]) | (static_cast<uint32_t>(out.data[1]) << 8) |
            (static_cast<uint32_t>(out.data[2]) << 16) |
            (static_cast<uint32_t>(out.data[3]) << 24);
  }
  quorvel_free(out);
  return count;
}

// What one call's heap holds, stage by stage: the steps of the C entry,
// taken one at a time with the live heap read between them.
struct HeapSplit {
  size_t wire_in = 0;
  size_t tokens_in = 0;
  size_t tree = 0;
  size_t output_tokens = 0;
  size_t transient = 0;
  size_t wire_out = 0;

  void add(const HeapSplit& o) {
    wire_in += o.wire_in;
    tokens_in += o.tokens_in;
    tree += o.tree;
    output_tokens += o.output_tokens;
    transient += o.transient;
    wire_out += o.wire_out;
  }
};

HeapSplit heap_split(const Input& in) {
  HeapSplit split;
  split.wire_in = sizeof kNoArgs + in.wire.size();
  const size_t start = g_live;
  uint32_t next_tree = 0;
  TokenStream args_toks;
  TokenStream item_toks;
  if (!quorvel::wire::decode_input(kNoArgs, sizeof kNoArgs, in.span_count, next_tree, args_toks)
           .ok() ||
      !quorvel::wire::decode_input(in.wire.data(), in.wire.size(), in.span_count, next_tree,
                                   item_toks)
           .ok()) {
    return split;
  }
  split.tokens_in = g_live - start;
  quorvel::Arena arena;
  const size_t before_expand = g_live;
  g_peak = g_live;
  const quorvel::AttributeOutput result = quorvel::expand_attribute(arena, args_toks, item_toks);
  const size_t expand_peak = g_peak;
  const size_t after_expand = g_live;
  split.output_tokens = result.tokens.capacity() * sizeof(Tok);
  split.tree = after_expand - before_expand - split.output_tokens;
  split.transient = expand_peak - after_expand;
  const quorvel::wire::CopyPlan plan =
      quorvel::wire::plan_copies(result.tokens, args_toks, item_toks);
  split.wire_out = g_live - after_expand + quorvel::wire::encoded_size(result.tokens, plan);
  return split;
}

// Prints each item's expansion, one item per line.
int print_expansions(const std::vector<Input>& items) {
  for (const Input& in : items) {
    quorvel::Arena arena;
    const quorvel::AttributeOutput out = quorvel::expand_attribute(arena, {}, in.toks);
    if (!out.ok) {
      std::fprintf(stderr, "expansion failed: %s\n", quorvel::to_string(out.message).c_str());
      return 1;
    }
    std::printf("%s\n", quorvel::to_text(out.tokens).c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: quorvel-bench-inproc FILE [MIN_SECONDS]\n");
    return 2;
  }
  const bool print = argc > 2 && std::string(argv[2]) == "--print";
  const double min_seconds = argc > 2 && !print ? std::atof(argv[2]) : 1.0;
  std::string source;
  if (!quorvel::tools::read_file(argv[1], source)) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 2;
  }
  quorvel::Lexed lexed;
  quorvel::LexError error;
  if (!quorvel::lex(source, lexed, error)) {
    std::fprintf(stderr, "%s\n", quorvel::format_lex_error(error).c_str());
    return 2;
  }
  const std::vector<Input> items = split_items(lexed, source.size());
  if (items.empty()) {
    std::fprintf(stderr, "no items in %s\n", argv[1]);
    return 2;
  }
  if (print) return print_expansions(items);

  size_t in_tokens = 0;
  size_t out_tokens = 0;
  size_t peak = 0;
  double peak_per_byte = 0;
  size_t allocs = 0;
  HeapSplit split;
  for (const Input& in : items) {
    in_tokens += in.tokens;
    out_tokens += output_tokens(in);
    const size_t before = g_live;
    g_peak = g_live;
    const size_t allocs_before = g_allocs;
    const size_t out_size = expand_one(in);
    allocs += g_allocs - allocs_before;
    if (out_size == 0) return 1;
    const size_t call_peak = g_peak - before + out_size + sizeof kNoArgs + in.wire.size();
    if (call_peak > peak) peak = call_peak;
    const double per_byte = static_cast<double>(call_peak) / static_cast<double>(in.source_bytes);
    if (per_byte > peak_per_byte) peak_per_byte = per_byte;
    split.add(heap_split(in));
  }

  using Clock = std::chrono::steady_clock;
  double best = 1e300;
  int passes = 0;
  const Clock::time_point started = Clock::now();
  for (;;) {
    const Clock::time_point pass = Clock::now();
    for (const Input& in : items) expand_one(in);
    const double seconds = std::chrono::duration<double>(Clock::now() - pass).count();
    if (seconds < best) best = seconds;
    ++passes;
    const double total = std::chrono::duration<double>(Clock::now() - started).count();
    if (passes >= 3 && total >= min_seconds) break;
  }
  const double n = static_cast<double>(items.size());
  std::printf("items=%zu\n", items.size());
  std::printf("bytes=%zu\n", source.size());
  std::printf("passes=%d\n", passes);
  std::printf("input_tokens=%zu\n", in_tokens);
  std::printf("output_tokens=%zu\n", out_tokens);
  std::printf("peak_heap_bytes=%zu\n", peak);
  std::printf("peak_per_input_byte=%.1f\n", peak_per_byte);
  const double bytes = static_cast<double>(source.size());
  std::printf("split_wire_in=%.2f\n", static_cast<double>(split.wire_in) / bytes);
  std::printf("split_tokens_in=%.2f\n", static_cast<double>(split.tokens_in) / bytes);
  std::printf("split_tree=%.2f\n", static_cast<double>(split.tree) / bytes);
  std::printf("split_output_tokens=%.2f\n", static_cast<double>(split.output_tokens) / bytes);
  std::printf("split_transient=%.2f\n", static_cast<double>(split.transient) / bytes);
  std::printf("split_wire_out=%.2f\n", static_cast<double>(split.wire_out) / bytes);
  std::printf("allocs_per_item=%.1f\n", static_cast<double>(allocs) / n);
  std::printf("us_per_item=%.3f\n", best * 1e6 / n);
  std::printf("items_per_s=%.1f\n", n / best);
  std::printf("mb_per_s=%.3f\n", static_cast<double>(source.size()) / best / 1e6);
  return 0;
}
