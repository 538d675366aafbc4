#include "ffi/wire.h"

#include <cstring>

namespace quorvel::wire {

namespace {

// Smallest encoded token (a Close: kind, delim, span). Bounds the token count
// a buffer can claim before anything is reserved for it.
constexpr size_t kMinTokenSize = 1 + 1 + 4;

// ---- Messages ---------------------------------------------------------------
//
// Checks only note what failed; the message is written once, by the plain
// functions below, when a buffer or an output is refused. That keeps string
// building out of the loops that run on every token.

// The decimal digits of `n`, written at the end of `buf`.
std::string_view decimal(uint64_t n, char (&buf)[20]) {
  size_t at = sizeof buf;
  do {
    buf[--at] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  return std::string_view(buf + at, sizeof buf - at);
}

// Appends `pattern` with each `#` replaced by the next of `parts`.
void append_filled(Text& out, std::string_view pattern, const std::string_view* parts) {
  for (size_t hole = pattern.find('#'); hole != std::string_view::npos;
       hole = pattern.find('#')) {
    out += pattern.substr(0, hole);
    out += *parts++;
    pattern.remove_prefix(hole + 1);
  }
  out += pattern;
}

// Why an input buffer was refused, in the order of `kInputFaultTexts`.
enum class InputFault : uint8_t {
  TableTooLarge,
  NoCount,
  CountTooLarge,
  BytesLeft,
  NotClosed,
  Truncated,
  UnknownKind,
  TextPastEnd,
  NotUtf8,
  SpanPastCount,
  SpanNotAbove,
  RawFlag,
  MalformedIdent,
  NoRawForm,
  BadPunct,
  JointFlag,
  EmptyLiteral,
  UnknownDelim,
  CloseWithoutOpen,
  CloseMismatch,
  CloseSpan,
};

// Each fault's message; `#` stands for its numbers, in order.
constexpr const char* kInputFaultTexts[] = {
    "span table larger than a handle can index",
    "truncated buffer (no token count)",
    "token count # larger than the buffer can hold",
    "bytes left after the last of # tokens",
    "group opened at token # is not closed",
    "truncated token",
    "unknown token kind #",
    "text length past the end",
    "text is not UTF-8",
    "span index not below the span count #",
    ("span index # is not above the previous tree's # (every token tree has its own entry, "
     "in order)"),
    "raw flag is not 0 or 1",
    "malformed identifier",
    "raw identifier with no raw form",
    "invalid punctuation character #",
    "joint flag is not 0 or 1",
    "empty literal",
    "unknown delimiter #",
    "close without an open group",
    "close delimiter does not match its open",
    "close span differs from its group's span",
};

// A refused input buffer: the fault, the byte offset it was found at, and
// the numbers its message names.
struct InputRefusal {
  InputFault fault = InputFault::Truncated;
  size_t offset = 0;
  uint32_t first = 0;
  uint32_t second = 0;
};

Text input_message(const InputRefusal& r) {
  char first[20];
  char second[20];
  char offset[20];
  const std::string_view numbers[] = {decimal(r.first, first), decimal(r.second, second)};
  Text out("wire: ");
  append_filled(out, kInputFaultTexts[static_cast<size_t>(r.fault)], numbers);
  out += " at byte ";
  out += decimal(r.offset, offset);
  return out;
}

// Why an output token cannot be sent, in the order of `kOutputFaultTexts`.
enum class OutputFault : uint8_t {
  SpanPastTable,
  NotUtf8,
  MalformedIdent,
  NoRawForm,
  EmptyLiteral,
  BadPunct,
  CloseWithoutOpen,
  CloseMismatch,
  UnknownKind,
  NotClosed,
};

// Each fault's message; `#` stands for the token's text.
constexpr const char* kOutputFaultTexts[] = {
    "span handle refers past the span table",
    "text is not UTF-8",
    "malformed identifier '#'",
    "'#' cannot be a raw identifier",
    "empty literal",
    "invalid punctuation character",
    "close without an open group",
    "close delimiter does not match its open",
    "unknown token kind",
    "group is not closed",
};

Status output_refusal(OutputFault fault, size_t index, std::string_view text = {}) {
  char number[20];
  Status st{Text("output token ")};
  st.error += decimal(index, number);
  st.error += ": ";
  append_filled(st.error, kOutputFaultTexts[static_cast<size_t>(fault)], &text);
  return st;
}

// ---- Input buffers ----------------------------------------------------------

bool delim_from_byte(uint8_t b, Delim& out) {
  if (b > static_cast<uint8_t>(Delim::None)) return false;
  out = static_cast<Delim>(b);
  return true;
}

// ASCII-level check of an identifier: non-empty, ASCII characters are letters,
// digits or `_`, and it does not start with a digit. Non-ASCII characters are
// left to the compiler (checking XID would need the Unicode tables). `$crate`
// is an identifier too: `macro_rules!` output hands it to attribute macros.
bool is_ident_text(std::string_view text) {
  if (text == "$crate") return true;
  if (text.empty()) return false;
  const auto first = static_cast<unsigned char>(text[0]);
  if (first >= '0' && first <= '9') return false;
  for (unsigned char c : text) {
    if (c >= 0x80) continue;
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                       (c >= '0' && c <= '9');
    if (!alnum && c != '_') return false;
  }
  return true;
}

// Path keywords and `_` have no raw form; the compiler refuses `r#self`.
bool can_be_raw(std::string_view name) {
  return name != "_" && name != "crate" && name != "self" && name != "super" && name != "Self" &&
         name != "$crate";
}

// Bounds-checked little-endian reader over one buffer. Every read reports
// failure instead of reading past the end.
class Reader {
 public:
  Reader(const uint8_t* data, size_t len) : data_(data), len_(len) {}

  size_t offset() const { return pos_; }
  size_t remaining() const { return len_ - pos_; }

  bool u8(uint8_t& out) {
    if (remaining() < 1) return false;
    out = data_[pos_++];
    return true;
  }

  bool u32(uint32_t& out) {
    if (remaining() < 4) return false;
    out = static_cast<uint32_t>(data_[pos_]) |
          (static_cast<uint32_t>(data_[pos_ + 1]) << 8) |
          (static_cast<uint32_t>(data_[pos_ + 2]) << 16) |
          (static_cast<uint32_t>(data_[pos_ + 3]) << 24);
    pos_ += 4;
    return true;
  }

  bool bytes(uint32_t n, std::string_view& out) {
    if (remaining() < n) return false;
    out = std::string_view(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return true;
  }

 private:
  const uint8_t* data_;
  size_t len_;
  size_t pos_ = 0;
};

// Decodes input tokens one at a time, tracking open groups on an explicit
// stack so that deep nesting costs memory, not native stack. Every step
// returns false once the buffer is refused, and `refusal()` says why.
class InputDecoder {
 public:
  InputDecoder(const uint8_t* data, size_t len, uint32_t span_count, uint32_t next_tree,
               TokenStream& out)
      : in_(data, len), span_count_(span_count), next_tree_(next_tree), out_(out) {}

  // One past the index of the last tree decoded.
  uint32_t next_tree() const { return next_tree_; }

  const InputRefusal& refusal() const { return refusal_; }

  bool run() {
    if (span_count_ > span::kMaxIndex + 1) return refuse(InputFault::TableTooLarge, 0);
    uint32_t count = 0;
    if (!in_.u32(count)) return refuse(InputFault::NoCount, 0);
    if (count > in_.remaining() / kMinTokenSize) {
      return refuse(InputFault::CountTooLarge, 0, count);
    }
    out_.reserve(out_.size() + count);
    for (uint32_t i = 0; i < count; ++i) {
      if (!token()) return false;
    }
    if (in_.remaining() != 0) return refuse(InputFault::BytesLeft, in_.offset(), count);
    if (!open_.empty()) return refuse(InputFault::NotClosed, in_.offset(), open_.back());
    return true;
  }

 private:
  bool refuse(InputFault fault, size_t offset, uint32_t first = 0, uint32_t second = 0) {
    refusal_ = InputRefusal{fault, offset, first, second};
    return false;
  }

  // A fault of the token being read, at its first byte.
  bool refuse_token(InputFault fault, uint32_t number = 0) {
    return refuse(fault, start_, number);
  }

  bool token() {
    start_ = in_.offset();
    uint8_t kind = 0;
    if (!in_.u8(kind)) return refuse_token(InputFault::Truncated);
    switch (static_cast<Kind>(kind)) {
      case Kind::Ident:
        return ident();
      case Kind::Punct:
        return punct();
      case Kind::Literal:
        return literal();
      case Kind::Open:
        return open();
      case Kind::Close:
        return close();
    }
    return refuse_token(InputFault::UnknownKind, kind);
  }

  // Reads a u32 length and that many bytes of UTF-8 text.
  bool text(std::string_view& out) {
    uint32_t len = 0;
    if (!in_.u32(len)) return refuse_token(InputFault::Truncated);
    if (!in_.bytes(len, out)) return refuse_token(InputFault::TextPastEnd);
    if (!is_utf8(out)) return refuse_token(InputFault::NotUtf8);
    return true;
  }

  // Reads a span. The token that starts a tree (every kind but Close) must
  // take an index above the previous tree's, so that every tree has its own
  // entry.
  bool span(Span& out, bool starts_tree) {
    const size_t at = in_.offset();
    uint32_t index = 0;
    if (!in_.u32(index)) return refuse_token(InputFault::Truncated);
    if (index >= span_count_) return refuse(InputFault::SpanPastCount, at, span_count_);
    if (starts_tree) {
      if (index < next_tree_) return refuse(InputFault::SpanNotAbove, at, index, next_tree_ - 1);
      next_tree_ = index + 1;
    }
    out = span::input(index);
    return true;
  }

  bool ident() {
    uint8_t raw = 0;
    if (!in_.u8(raw)) return refuse_token(InputFault::Truncated);
    if (raw > 1) return refuse_token(InputFault::RawFlag);
    Span s = 0;
    std::string_view name;
    if (!span(s, true) || !text(name)) return false;
    if (!is_ident_text(name)) return refuse_token(InputFault::MalformedIdent);
    // The compiler never hands over such a token; taking one would let a
    // copy of it reach the output, which must hold only what it accepts.
    if (raw == 1 && !can_be_raw(name)) return refuse_token(InputFault::NoRawForm);
    out_.push_back(Tok::ident(name, s, raw == 1));
    return true;
  }

  bool punct() {
    uint8_t ch = 0;
    uint8_t joint = 0;
    if (!in_.u8(ch) || !in_.u8(joint)) return refuse_token(InputFault::Truncated);
    if (!is_punct_char(static_cast<char>(ch))) return refuse_token(InputFault::BadPunct, ch);
    if (joint > 1) return refuse_token(InputFault::JointFlag);
    Span s = 0;
    if (!span(s, true)) return false;
    out_.push_back(Tok::punct(static_cast<char>(ch), joint == 1, s));
    return true;
  }

  bool literal() {
    Span s = 0;
    std::string_view lit;
    if (!span(s, true) || !text(lit)) return false;
    if (lit.empty()) return refuse_token(InputFault::EmptyLiteral);
    out_.push_back(Tok::literal(lit, s));
    return true;
  }

  // The delimiter and span of an Open or Close token.
  bool delim_and_span(Delim& d, Span& s, bool starts_tree) {
    uint8_t b = 0;
    if (!in_.u8(b)) return refuse_token(InputFault::Truncated);
    if (!delim_from_byte(b, d)) return refuse_token(InputFault::UnknownDelim, b);
    return span(s, starts_tree);
  }

  bool open() {
    Delim d = Delim::Paren;
    Span s = 0;
    if (!delim_and_span(d, s, true)) return false;
    open_.push_back(static_cast<uint32_t>(out_.size()));
    out_.push_back(Tok::open(d, s));
    return true;
  }

  bool close() {
    Delim d = Delim::Paren;
    Span s = 0;
    if (!delim_and_span(d, s, false)) return false;
    if (open_.empty()) return refuse_token(InputFault::CloseWithoutOpen);
    const Tok& opener = out_[open_.back()];
    if (opener.delim != d) return refuse_token(InputFault::CloseMismatch);
    if (opener.span != s) return refuse_token(InputFault::CloseSpan);
    open_.pop_back();
    out_.push_back(Tok::close(d, s));
    return true;
  }

  Reader in_;
  uint32_t span_count_;
  uint32_t next_tree_;  // the lowest index the next tree may take
  TokenStream& out_;
  List<uint32_t> open_;  // indices in `out_` of the groups not closed yet
  size_t start_ = 0;            // the offset of the token being read
  InputRefusal refusal_;
};

// ---- Output checks ----------------------------------------------------------

bool span_in_table(Span s, uint32_t span_count) {
  const span::Tag tag = span::tag_of(s);
  if (tag == span::Tag::Input || tag == span::Tag::InputAtMixed) {
    return span::index_of(s) < span_count;
  }
  return true;
}

// Why the text of an identifier or literal cannot be sent, if it cannot.
bool text_fault(const Tok& t, OutputFault& fault) {
  const std::string_view text = t.text();
  if (!is_utf8(text)) {
    fault = OutputFault::NotUtf8;
  } else if (t.kind == TokKind::Ident && !is_ident_text(text)) {
    fault = OutputFault::MalformedIdent;
  } else if (t.kind == TokKind::Ident && t.raw && !can_be_raw(text)) {
    fault = OutputFault::NoRawForm;
  } else if (t.kind == TokKind::Literal && text.empty()) {
    fault = OutputFault::EmptyLiteral;
  } else {
    return false;
  }
  return true;
}

// ---- Copy planning ----------------------------------------------------------

// The decoded input seen as the shim's table: the token of each tree index
// (a group's Open) and, for groups, where its Close is. Positions count the
// arguments' tokens, then the item's.
struct InputTrees {
  InputTrees(const TokenStream& a, const TokenStream& i) : args(a), item(i) {}

  size_t size() const { return args.size() + item.size(); }
  const Tok& at(size_t pos) const {
    return pos < args.size() ? args[pos] : item[pos - args.size()];
  }

  const TokenStream& args;
  const TokenStream& item;
  List<uint32_t> match;    // Open <-> Close positions
  List<uint32_t> tree_at;  // tree index -> position
};

// False when a stream is unbalanced, or the input does not number its trees
// 0, 1, 2, ... in order (a Close sharing its Open's index), which is how the
// shim numbers them. Decoded streams are balanced, each on its own.
bool index_input(InputTrees& in) {
  List<uint32_t> item_match;
  if (!match_groups(in.args, in.match) || !match_groups(in.item, item_match)) return false;
  const auto item_start = static_cast<uint32_t>(in.args.size());
  in.match.reserve(in.size());
  for (const uint32_t m : item_match) in.match.push_back(item_start + m);
  in.tree_at.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    const Tok& t = in.at(i);
    if (t.kind == TokKind::Close) continue;
    if (t.span != span::input(static_cast<uint32_t>(in.tree_at.size()))) return false;
    in.tree_at.push_back(static_cast<uint32_t>(i));
  }
  return true;
}

constexpr uint32_t kNowhere = 0xFFFFFFFFu;

// The input position whose token output token `t` is identical to (span
// included), or kNowhere.
uint32_t input_position(const InputTrees& in, const Tok& t) {
  if (span::tag_of(t.span) != span::Tag::Input) return kNowhere;
  const uint32_t index = span::index_of(t.span);
  if (index >= in.tree_at.size()) return kNowhere;
  uint32_t pos = in.tree_at[index];
  if (t.kind == TokKind::Close) {
    if (in.at(pos).kind != TokKind::Open) return kNowhere;
    pos = in.match[pos];
  }
  return same_token(t, in.at(pos), true) ? pos : kNowhere;
}

// `v` as `n` copies of `value`.
void fill_with(List<uint32_t>& v, size_t n, uint32_t value) {
  v.clear();
  v.resize(n);
  for (uint32_t& x : v) x = value;
}

// Fills `plan.starts` and `plan.ends` with the copies of input trees: each
// leaf identical to an input leaf, and each group whose tokens, from its Open
// to its Close, are those of one input group in order, token for token.
// Walks backwards, keeping where the run of tokens that follow each other in
// the input, starting at the current token, ends: a group is a copy when
// that run reaches its Close. `match` pairs the output's Opens and Closes.
void plan_input_copies(const TokenStream& out, const List<uint32_t>& match,
                       const InputTrees& in, CopyPlan& plan) {
  fill_with(plan.starts, out.size(), CopyPlan::kNoCopy);
  plan.ends.clear();
  plan.ends.resize(out.size());
  uint32_t next_pos = kNowhere;  // the input position of the token after `i`
  uint32_t run_end = 0;          // where the run starting after `i` ends
  for (size_t k = out.size(); k-- > 0;) {
    const auto i = static_cast<uint32_t>(k);
    const Tok& t = out[i];
    const uint32_t pos = input_position(in, t);
    const bool runs_on = pos != kNowhere && next_pos != kNowhere && next_pos == pos + 1;
    run_end = runs_on ? run_end : i;
    next_pos = pos;
    if (pos == kNowhere || t.kind == TokKind::Close) continue;
    if (t.kind == TokKind::Open && run_end < match[i]) continue;
    plan.starts[i] = span::index_of(t.span);
    plan.ends[i] = t.kind == TokKind::Open ? match[i] : i;
  }
}

// ---- Repeat planning --------------------------------------------------------

uint64_t mix(uint64_t h, uint64_t v) {
  h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  return h;
}

// A token's hash for finding equal groups. The text is hashed by where it
// lies, not by its bytes: equal texts from one template share their bytes,
// and two groups whose hashes meet are compared in full anyway.
uint64_t token_hash(const Tok& t) {
  const std::string_view text = t.text();
  uint64_t h = static_cast<uint64_t>(t.kind) | (uint64_t{static_cast<uint8_t>(t.ch)} << 8) |
               (uint64_t{t.joint} << 16) | (uint64_t{t.raw} << 17) |
               (uint64_t{static_cast<uint8_t>(t.delim)} << 18) | (uint64_t{t.span} << 32);
  h = mix(h, reinterpret_cast<uintptr_t>(text.data()));
  return mix(h, text.size());
}

// The hash of every group of `out` (by its Open's position; 0 elsewhere),
// each made from its tokens and the hashes of the groups inside it, in one
// pass. While a group is open, its Open's entry holds the hash of the
// enclosing group so far.
List<uint64_t> group_hashes(const TokenStream& out) {
  List<uint64_t> hashes(out.size(), 0);
  List<uint32_t> open;  // the Opens of the groups open at `i`
  uint64_t top = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    const Tok& t = out[i];
    if (t.kind == TokKind::Open) {
      open.push_back(static_cast<uint32_t>(i));
      hashes[i] = top;
      top = token_hash(t);
    } else if (t.kind == TokKind::Close) {
      const uint32_t at = open.back();
      open.pop_back();
      const uint64_t outer = hashes[at];
      hashes[at] = mix(top, i - at + 1);  // the length too
      top = mix(outer, hashes[at]);
    } else {
      top = mix(top, token_hash(t));
    }
  }
  return hashes;
}

bool same_range(const TokenStream& out, uint32_t a, uint32_t b, uint32_t len) {
  for (uint32_t k = 0; k < len; ++k) {
    if (!same_token(out[a + k], out[b + k], true)) return false;
  }
  return true;
}

// Where a group equal to the one at `i` (of length `len`) lies in `table`:
// the slot that holds it, or the free slot where it goes. `table` holds the
// Opens of the groups encoded from records, by hash, open-addressed.
size_t find_built(const TokenStream& out, const List<uint32_t>& match,
                  const List<uint64_t>& hashes, const List<uint32_t>& table,
                  uint32_t i, uint32_t len) {
  const size_t mask = table.size() - 1;
  size_t slot = hashes[i] & mask;
  for (; table[slot] != kNowhere; slot = (slot + 1) & mask) {
    const uint32_t other = table[slot];
    if (hashes[other] == hashes[i] && match[other] - other + 1 == len &&
        same_range(out, other, i, len)) {
      break;
    }
  }
  return slot;
}

// `table` at twice its size, its groups placed again.
void grow_built(const List<uint64_t>& hashes, List<uint32_t>& table) {
  List<uint32_t> bigger;
  fill_with(bigger, table.size() * 2, kNowhere);
  const size_t mask = bigger.size() - 1;
  for (const uint32_t open : table) {
    if (open == kNowhere) continue;
    size_t s = hashes[open] & mask;
    while (bigger[s] != kNowhere) s = (s + 1) & mask;
    bigger[s] = open;
  }
  table.swap(bigger);
}

// Fills `plan.repeats` (and `plan.ends` for them): each non-empty group that
// equals an earlier group sent as records. Walks the output as the encoder
// does, passing over copies and over repeated groups with all they hold.
void plan_repeats(const TokenStream& out, const List<uint32_t>& match, CopyPlan& plan) {
  fill_with(plan.repeats, out.size(), CopyPlan::kNoCopy);
  const List<uint64_t> hashes = group_hashes(out);
  List<uint32_t> table;  // the Opens of the groups built so far
  fill_with(table, 64, kNowhere);
  size_t used = 0;
  for (uint32_t i = 0; i < out.size(); ++i) {
    if (plan.starts[i] != CopyPlan::kNoCopy) {
      i = plan.ends[i];
      continue;
    }
    if (out[i].kind != TokKind::Open || match[i] == i + 1) continue;
    const uint32_t len = match[i] - i + 1;
    const size_t slot = find_built(out, match, hashes, table, i, len);
    if (table[slot] != kNowhere) {
      plan.repeats[i] = table[slot];
      plan.ends[i] = match[i];
      i = match[i];
      continue;
    }
    table[slot] = i;
    if (++used * 2 > table.size()) grow_built(hashes, table);
  }
}

// Fills `plan.marks`: the last Copy of each input tree and the last Repeat
// of each kept group (in the order the encoder writes them), and the kept
// groups.
void plan_marks(const TokenStream& out, CopyPlan& plan) {
  plan.marks.clear();
  plan.marks.resize(out.size());
  List<uint32_t> last_copy;    // by input tree index: the last output position
  List<uint32_t> last_repeat;  // by the repeated Open
  fill_with(last_repeat, out.size(), kNowhere);
  for (uint32_t i = 0; i < out.size(); ++i) {
    if (plan.starts[i] != CopyPlan::kNoCopy) {
      const uint32_t tree = plan.starts[i];
      while (last_copy.size() <= tree) last_copy.push_back(kNowhere);
      last_copy[tree] = i;
      i = plan.ends[i];
    } else if (plan.repeats[i] != CopyPlan::kNoCopy) {
      last_repeat[plan.repeats[i]] = i;
      plan.marks[plan.repeats[i]] |= CopyPlan::kKept;
      i = plan.ends[i];
    }
  }
  for (const uint32_t at : last_copy) {
    if (at != kNowhere) plan.marks[at] |= CopyPlan::kLastUse;
  }
  for (const uint32_t at : last_repeat) {
    if (at != kNowhere) plan.marks[at] |= CopyPlan::kLastUse;
  }
}

// ---- Output records ---------------------------------------------------------

// Writes one record where `dst` points (the machine's byte order).
void put_record(uint8_t*& dst, Record kind, uint8_t flags, uint8_t ch, uint32_t span,
                uint32_t value) {
  dst[0] = static_cast<uint8_t>(kind);
  dst[1] = flags;
  dst[2] = ch;
  dst[3] = 0;
  std::memcpy(dst + 4, &span, 4);
  std::memcpy(dst + 8, &value, 4);
  dst += kRecordSize;
}

// How many records and text bytes the output takes.
struct Layout {
  size_t records = 0;
  size_t text = 0;
};

bool planned(const List<uint32_t>& v, size_t i) {
  return !v.empty() && v[i] != CopyPlan::kNoCopy;
}

Layout layout_of(const TokenStream& toks, const CopyPlan& plan) {
  Layout layout;
  for (size_t i = 0; i < toks.size(); ++i) {
    if (planned(plan.starts, i) || planned(plan.repeats, i)) {
      ++layout.records;
      i = plan.ends[i];
      continue;
    }
    const Tok& t = toks[i];
    if (t.kind == TokKind::Open) continue;  // its record comes with the Close
    ++layout.records;
    if (t.kind == TokKind::Ident || t.kind == TokKind::Literal) layout.text += t.text().size();
  }
  return layout;
}

// The writer's state: where records and texts go, and the groups open.
class RecordWriter {
 public:
  RecordWriter(uint8_t* records, uint8_t* text) : records_(records), text_(text) {}

  void leaf(const Tok& t) {
    const std::string_view text = t.text();
    switch (t.kind) {
      case TokKind::Ident: {
        uint8_t flags = t.raw ? kIdentRaw : 0;
        if (!is_ascii(text)) flags |= kIdentNotAscii;
        put_record(records_, Record::Ident, flags, 0, t.span, static_cast<uint32_t>(text.size()));
        put_text(text);
        break;
      }
      case TokKind::Punct:
        put_record(records_, Record::Punct, t.joint ? kPunctJoint : 0,
                   static_cast<uint8_t>(t.ch), t.span, 0);
        break;
      case TokKind::Literal:
        put_record(records_, Record::Literal, 0, 0, t.span, static_cast<uint32_t>(text.size()));
        put_text(text);
        break;
      default:
        return;
    }
    count_tree();
  }

  void source(Record kind, uint32_t value, bool last_use) {
    put_record(records_, kind, last_use ? kLastUseFlag : 0, 0, 0, value);
    count_tree();
  }

  void open(uint32_t at) {
    open_.push_back(trees_);
    open_.push_back(at);
    trees_ = 0;
  }

  // The position of the innermost open group's Open.
  uint32_t innermost() const { return open_.back(); }

  // Closes the innermost group, whose Open is `opener`.
  void close(const Tok& opener, bool kept) {
    const uint32_t trees = trees_;
    open_.pop_back();
    trees_ = open_.back();
    open_.pop_back();
    uint8_t flags = static_cast<uint8_t>(opener.delim);
    if (kept) flags |= kGroupKept;
    put_record(records_, Record::Group, flags, 0, opener.span, trees);
    count_tree();
  }

 private:
  void put_text(std::string_view text) {
    if (!text.empty()) std::memcpy(text_, text.data(), text.size());
    text_ += text.size();
  }

  void count_tree() { ++trees_; }

  uint8_t* records_;
  uint8_t* text_;
  // How many trees the innermost open group holds so far (at the top level,
  // how many there are, which nothing reads).
  uint32_t trees_ = 0;
  // Per open group, innermost last: the trees its enclosing group held when
  // it opened, then its Open's position.
  List<uint32_t> open_;
};

}  // namespace

bool is_punct_char(char c) {
  switch (c) {
    case '=': case '<': case '>': case '!': case '~': case '+': case '-':
    case '*': case '/': case '%': case '^': case '&': case '|': case '@':
    case '.': case ',': case ';': case ':': case '#': case '$': case '?':
    case '\'':
      return true;
    default:
      return false;
  }
}

bool is_ascii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

bool is_utf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    // Lead byte: how many continuation bytes follow, the smallest code
    // point that needs this many (shorter forms are overlong), and the bits
    // the lead byte carries.
    size_t extra = 0;
    uint32_t min = 0;
    uint32_t cp = 0;
    if ((c & 0xE0) == 0xC0) {
      extra = 1;
      min = 0x80;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      min = 0x800;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      min = 0x10000;
      cp = c & 0x07;
    } else {
      return false;  // continuation byte in lead position, or 0xF8..0xFF
    }
    if (n - i <= extra) return false;
    for (size_t k = 1; k <= extra; ++k) {
      const unsigned char cc = p[i + k];
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

Status decode_input(const uint8_t* data, size_t len, uint32_t span_count,
                    uint32_t& next_tree, TokenStream& out) {
  if (data == nullptr && len != 0) return Status{Text("wire: null buffer with a length")};
  static const uint8_t kEmpty[1] = {0};
  InputDecoder decoder(data == nullptr ? kEmpty : data, len, span_count, next_tree, out);
  if (!decoder.run()) return Status{input_message(decoder.refusal())};
  next_tree = decoder.next_tree();
  return Status{};
}

Status decode_input(const uint8_t* data, size_t len, uint32_t span_count,
                    TokenStream& out) {
  uint32_t next_tree = 0;
  return decode_input(data, len, span_count, next_tree, out);
}

Status check_output(const TokenStream& toks, uint32_t span_count, const CopyPlan* plan) {
  if (toks.size() > UINT32_MAX) {
    return Status{Text("output has more tokens than the wire format can count")};
  }
  const bool copies = plan != nullptr && plan->starts.size() == toks.size();
  const bool repeats = plan != nullptr && plan->repeats.size() == toks.size();
  List<uint32_t> open;
  for (size_t i = 0; i < toks.size(); ++i) {
    if ((copies && plan->starts[i] != CopyPlan::kNoCopy) ||
        (repeats && plan->repeats[i] != CopyPlan::kNoCopy)) {
      i = plan->ends[i];  // a whole input tree or a repeat: balanced and checked
      continue;
    }
    const Tok& t = toks[i];
    if (!span_in_table(t.span, span_count)) return output_refusal(OutputFault::SpanPastTable, i);
    OutputFault fault = OutputFault::UnknownKind;
    switch (t.kind) {
      case TokKind::Ident:
      case TokKind::Literal:
        if (text_fault(t, fault)) return output_refusal(fault, i, t.text());
        break;
      case TokKind::Punct:
        if (!is_punct_char(t.ch)) return output_refusal(OutputFault::BadPunct, i);
        break;
      case TokKind::Open:
        open.push_back(static_cast<uint32_t>(i));
        break;
      case TokKind::Close:
        if (open.empty()) return output_refusal(OutputFault::CloseWithoutOpen, i);
        if (toks[open.back()].delim != t.delim) {
          return output_refusal(OutputFault::CloseMismatch, i);
        }
        open.pop_back();
        break;
      default:
        return output_refusal(OutputFault::UnknownKind, i);
    }
  }
  if (!open.empty()) return output_refusal(OutputFault::NotClosed, open.back());
  return Status{};
}

CopyPlan plan_copies(const TokenStream& out, const TokenStream& args, const TokenStream& item) {
  CopyPlan plan;
  List<uint32_t> match;
  if (out.size() >= kNowhere || !match_groups(out, match)) return plan;
  InputTrees in(args, item);
  if (index_input(in)) {
    plan_input_copies(out, match, in, plan);
  } else {
    fill_with(plan.starts, out.size(), CopyPlan::kNoCopy);
    plan.ends.clear();
    plan.ends.resize(out.size());
  }
  plan_repeats(out, match, plan);
  plan_marks(out, plan);
  return plan;
}

size_t encoded_size(const TokenStream& toks, const CopyPlan& plan) {
  const Layout layout = layout_of(toks, plan);
  return kHeaderSize + layout.records * kRecordSize + layout.text;
}

void encode_into(const TokenStream& toks, const CopyPlan& plan, uint8_t* dst) {
  const Layout layout = layout_of(toks, plan);
  const auto records = static_cast<uint32_t>(layout.records);
  const auto text = static_cast<uint32_t>(layout.text);
  std::memcpy(dst, &records, 4);
  std::memcpy(dst + 4, &text, 4);
  uint8_t* const first = dst + kHeaderSize;
  RecordWriter out(first, first + layout.records * kRecordSize);
  // The number each kept group gets, by its Open's position.
  List<uint32_t> kept_number;
  fill_with(kept_number, plan.marks.empty() ? 0 : toks.size(), kNowhere);
  uint32_t kept = 0;
  for (size_t i = 0; i < toks.size(); ++i) {
    const bool last_use = !plan.marks.empty() && (plan.marks[i] & CopyPlan::kLastUse) != 0;
    if (planned(plan.starts, i)) {
      out.source(Record::Copy, plan.starts[i], last_use);
      i = plan.ends[i];
      continue;
    }
    if (planned(plan.repeats, i)) {
      out.source(Record::Repeat, kept_number[plan.repeats[i]], last_use);
      i = plan.ends[i];
      continue;
    }
    const Tok& t = toks[i];
    if (t.kind == TokKind::Open) {
      out.open(static_cast<uint32_t>(i));
    } else if (t.kind == TokKind::Close) {
      // The group's record carries its Open's delimiter and span.
      const uint32_t at = out.innermost();
      const bool is_kept = !plan.marks.empty() && (plan.marks[at] & CopyPlan::kKept) != 0;
      if (is_kept) kept_number[at] = kept++;
      out.close(toks[at], is_kept);
    } else {
      out.leaf(t);
    }
  }
}

}  // namespace quorvel::wire
