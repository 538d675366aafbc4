#include "ffi/wire.h"

#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace quorvel::wire {

namespace {

// Smallest encoded token (a Close: kind, delim, span). Bounds the token count
// a buffer can claim before anything is reserved for it.
constexpr size_t kMinTokenSize = 1 + 1 + 4;

std::string at_offset(std::string_view what, size_t offset) {
  std::string out = "wire: ";
  out += what;
  out += " at byte ";
  out += std::to_string(offset);
  return out;
}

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
// stack so that deep nesting costs memory, not native stack.
class InputDecoder {
 public:
  InputDecoder(const uint8_t* data, size_t len, uint32_t span_count, uint32_t next_tree,
               TokenStream& out)
      : in_(data, len), span_count_(span_count), next_tree_(next_tree), out_(out) {}

  // One past the index of the last tree decoded.
  uint32_t next_tree() const { return next_tree_; }

  Status run() {
    if (span_count_ > span::kMaxIndex + 1) {
      return fail("span table larger than a handle can index", 0);
    }
    uint32_t count = 0;
    if (!in_.u32(count)) return fail("truncated buffer (no token count)", 0);
    if (count > in_.remaining() / kMinTokenSize) {
      return fail("token count " + std::to_string(count) + " larger than the buffer can hold",
                  0);
    }
    out_.reserve(out_.size() + count);
    for (uint32_t i = 0; i < count; ++i) {
      Status s = token();
      if (!s.ok()) return s;
    }
    if (in_.remaining() != 0) {
      return fail("bytes left after the last of " + std::to_string(count) + " tokens",
                  in_.offset());
    }
    if (!open_.empty()) {
      return fail("group opened at token " + std::to_string(open_.back()) + " is not closed",
                  in_.offset());
    }
    return Status{};
  }

 private:
  static Status fail(const std::string& what, size_t offset) {
    return Status{at_offset(what, offset)};
  }

  Status truncated(size_t start) const { return fail("truncated token", start); }

  Status token() {
    const size_t start = in_.offset();
    uint8_t kind = 0;
    if (!in_.u8(kind)) return truncated(start);
    switch (static_cast<Kind>(kind)) {
      case Kind::Ident:
        return ident(start);
      case Kind::Punct:
        return punct(start);
      case Kind::Literal:
        return literal(start);
      case Kind::Open:
        return open(start);
      case Kind::Close:
        return close(start);
    }
    return fail("unknown token kind " + std::to_string(kind), start);
  }

  // Reads a u32 length and that many bytes of UTF-8 text.
  Status text(size_t start, std::string_view& out) {
    uint32_t len = 0;
    if (!in_.u32(len)) return truncated(start);
    if (len > in_.remaining()) return fail("text length past the end", start);
    in_.bytes(len, out);
    if (!is_utf8(out)) return fail("text is not UTF-8", start);
    return Status{};
  }

  // Reads a span. The token that starts a tree (every kind but Close) must
  // take an index above the previous tree's, so that every tree has its own
  // entry. The check is a comparison on the way; the message is made only
  // for a bad buffer.
  Status span_or_fail(size_t start, Span& out, bool starts_tree) {
    const size_t at = in_.offset();
    uint32_t index = 0;
    const bool read = in_.u32(index);
    if (read && index < span_count_ && (!starts_tree || index >= next_tree_)) {
      if (starts_tree) next_tree_ = index + 1;
      out = span::input(index);
      return Status{};
    }
    if (!read) return truncated(start);
    if (index >= span_count_) {
      return fail("span index not below the span count " + std::to_string(span_count_), at);
    }
    return fail("span index " + std::to_string(index) + " is not above the previous tree's " +
                    std::to_string(next_tree_ - 1) +
                    " (every token tree has its own entry, in order)",
                at);
  }

  Status ident(size_t start) {
    uint8_t raw = 0;
    if (!in_.u8(raw)) return truncated(start);
    if (raw > 1) return fail("raw flag is not 0 or 1", start);
    Span s = 0;
    Status st = span_or_fail(start, s, true);
    if (!st.ok()) return st;
    std::string_view name;
    st = text(start, name);
    if (!st.ok()) return st;
    if (!is_ident_text(name)) return fail("malformed identifier", start);
    // The compiler never hands over such a token; taking one would let a
    // copy of it reach the output, which must hold only what it accepts.
    if (raw == 1 && !can_be_raw(name)) return fail("raw identifier with no raw form", start);
    out_.push_back(Tok::ident(name, s, raw == 1));
    return Status{};
  }

  Status punct(size_t start) {
    uint8_t ch = 0;
    uint8_t joint = 0;
    if (!in_.u8(ch) || !in_.u8(joint)) return truncated(start);
    if (!is_punct_char(static_cast<char>(ch))) {
      return fail("invalid punctuation character " + std::to_string(ch), start);
    }
    if (joint > 1) return fail("joint flag is not 0 or 1", start);
    Span s = 0;
    Status st = span_or_fail(start, s, true);
    if (!st.ok()) return st;
    out_.push_back(Tok::punct(static_cast<char>(ch), joint == 1, s));
    return Status{};
  }

  Status literal(size_t start) {
    Span s = 0;
    Status st = span_or_fail(start, s, true);
    if (!st.ok()) return st;
    std::string_view lit;
    st = text(start, lit);
    if (!st.ok()) return st;
    if (lit.empty()) return fail("empty literal", start);
    out_.push_back(Tok::literal(lit, s));
    return Status{};
  }

  // The delimiter and span of an Open or Close token.
  Status delim_and_span(size_t start, Delim& d, Span& s, bool starts_tree) {
    uint8_t b = 0;
    if (!in_.u8(b)) return truncated(start);
    if (!delim_from_byte(b, d)) return fail("unknown delimiter " + std::to_string(b), start);
    return span_or_fail(start, s, starts_tree);
  }

  Status open(size_t start) {
    Delim d = Delim::Paren;
    Span s = 0;
    Status st = delim_and_span(start, d, s, true);
    if (!st.ok()) return st;
    open_.push_back(static_cast<uint32_t>(out_.size()));
    out_.push_back(Tok::open(d, s));
    return Status{};
  }

  Status close(size_t start) {
    Delim d = Delim::Paren;
    Span s = 0;
    Status st = delim_and_span(start, d, s, false);
    if (!st.ok()) return st;
    if (open_.empty()) return fail("close without an open group", start);
    const Tok& opener = out_[open_.back()];
    if (opener.delim != d) return fail("close delimiter does not match its open", start);
    if (opener.span != s) return fail("close span differs from its group's span", start);
    open_.pop_back();
    out_.push_back(Tok::close(d, s));
    return Status{};
  }

  Reader in_;
  uint32_t span_count_;
  uint32_t next_tree_;  // the lowest index the next tree may take
  TokenStream& out_;
  List<uint32_t> open_;  // indices in `out_` of the groups not closed yet
};

Status output_error(const std::string& what, size_t index) {
  return Status{"output token " + std::to_string(index) + ": " + what};
}

bool span_in_table(Span s, uint32_t span_count) {
  const span::Tag tag = span::tag_of(s);
  if (tag == span::Tag::Input || tag == span::Tag::InputAtMixed) {
    return span::index_of(s) < span_count;
  }
  return true;
}

Status check_text(const Tok& t, size_t index) {
  const std::string_view text = t.text();
  if (!is_utf8(text)) return output_error("text is not UTF-8", index);
  if (t.kind == TokKind::Ident && !is_ident_text(text)) {
    return output_error("malformed identifier '" + std::string(text) + "'", index);
  }
  if (t.kind == TokKind::Ident && t.raw && !can_be_raw(text)) {
    return output_error("'" + std::string(text) + "' cannot be a raw identifier", index);
  }
  if (t.kind == TokKind::Literal && text.empty()) {
    return output_error("empty literal", index);
  }
  return Status{};
}

// ---- Input buffers, for tests and tools --------------------------------------

void put_u8(uint8_t*& dst, uint8_t v) { *dst++ = v; }

void put_u32(uint8_t*& dst, uint32_t v) {
  dst[0] = static_cast<uint8_t>(v);
  dst[1] = static_cast<uint8_t>(v >> 8);
  dst[2] = static_cast<uint8_t>(v >> 16);
  dst[3] = static_cast<uint8_t>(v >> 24);
  dst += 4;
}

void put_text(uint8_t*& dst, std::string_view text) {
  put_u32(dst, static_cast<uint32_t>(text.size()));
  if (!text.empty()) std::memcpy(dst, text.data(), text.size());
  dst += text.size();
}

size_t input_token_size(const Tok& t) {
  switch (t.kind) {
    case TokKind::Ident:
      return 1 + 1 + 4 + 4 + t.text().size();
    case TokKind::Punct:
      return 1 + 1 + 1 + 4;
    case TokKind::Literal:
      return 1 + 4 + 4 + t.text().size();
    case TokKind::Open:
    case TokKind::Close:
      return 1 + 1 + 4;
  }
  return 0;
}

void put_input_token(uint8_t*& dst, const Tok& t) {
  switch (t.kind) {
    case TokKind::Ident:
      put_u8(dst, static_cast<uint8_t>(Kind::Ident));
      put_u8(dst, t.raw ? 1 : 0);
      put_u32(dst, t.span);
      put_text(dst, t.text());
      break;
    case TokKind::Punct:
      put_u8(dst, static_cast<uint8_t>(Kind::Punct));
      put_u8(dst, static_cast<uint8_t>(t.ch));
      put_u8(dst, t.joint ? 1 : 0);
      put_u32(dst, t.span);
      break;
    case TokKind::Literal:
      put_u8(dst, static_cast<uint8_t>(Kind::Literal));
      put_u32(dst, t.span);
      put_text(dst, t.text());
      break;
    case TokKind::Open:
    case TokKind::Close:
      put_u8(dst, static_cast<uint8_t>(t.kind == TokKind::Open ? Kind::Open : Kind::Close));
      put_u8(dst, static_cast<uint8_t>(t.delim));
      put_u32(dst, t.span);
      break;
  }
}

// ---- Copy planning ----------------------------------------------------------

// The decoded input seen as the shim's table: the token of each tree index
// (a group's Open) and, for groups, where its Close is.
struct InputTrees {
  TokenStream toks;              // the arguments, then the item
  List<uint32_t> match;   // Open <-> Close positions in `toks`
  List<uint32_t> tree_at; // tree index -> position in `toks`
};

// False when the input does not number its trees 0, 1, 2, ... in order (a
// Close sharing its Open's index), which is how the shim numbers them.
bool index_input(const TokenStream& args, const TokenStream& item, InputTrees& in) {
  in.toks.reserve(args.size() + item.size());
  in.toks.insert(in.toks.end(), args.begin(), args.end());
  in.toks.insert(in.toks.end(), item.begin(), item.end());
  if (!match_groups(in.toks, in.match)) return false;
  in.tree_at.reserve(in.toks.size());
  for (size_t i = 0; i < in.toks.size(); ++i) {
    const Tok& t = in.toks[i];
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
    if (in.toks[pos].kind != TokKind::Open) return kNowhere;
    pos = in.match[pos];
  }
  return same_token(t, in.toks[pos], true) ? pos : kNowhere;
}

// An output group being checked: where it opened and whether everything in
// it so far lines up with one input group, token for token.
struct OpenCheck {
  uint32_t open;
  int64_t shift;  // input position minus output position of the group's tokens
  bool same;
};

// Fills `plan.starts` and `plan.ends` with the copies of input trees.
void plan_input_copies(const TokenStream& out, const InputTrees& in, CopyPlan& plan) {
  plan.starts.assign(out.size(), CopyPlan::kNoCopy);
  plan.ends.assign(out.size(), 0);
  List<OpenCheck> open;
  for (size_t i = 0; i < out.size(); ++i) {
    const Tok& t = out[i];
    const uint32_t pos = input_position(in, t);
    const int64_t shift = pos == kNowhere ? 0 : int64_t{pos} - static_cast<int64_t>(i);
    // Every token of a copied group sits at the same distance from its input
    // position as the group's Open.
    if (!open.empty() && (pos == kNowhere || shift != open.back().shift)) open.back().same = false;
    if (t.kind == TokKind::Open) {
      open.push_back(OpenCheck{static_cast<uint32_t>(i), shift, pos != kNowhere});
      continue;
    }
    if (t.kind == TokKind::Close) {
      if (open.empty()) continue;  // check_output refuses this stream anyway
      const OpenCheck group = open.back();
      open.pop_back();
      if (group.same) {
        plan.starts[group.open] = span::index_of(out[group.open].span);
        plan.ends[group.open] = static_cast<uint32_t>(i);
      } else if (!open.empty()) {
        open.back().same = false;
      }
      continue;
    }
    if (pos != kNowhere) {
      plan.starts[i] = span::index_of(t.span);
      plan.ends[i] = static_cast<uint32_t>(i);
    }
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
// pass. `match` pairs the Opens and Closes of the balanced stream.
List<uint64_t> group_hashes(const TokenStream& out) {
  List<uint64_t> hashes(out.size(), 0);
  std::vector<std::pair<uint32_t, uint64_t>> open;  // Open position, hash so far
  uint64_t top = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    const Tok& t = out[i];
    if (t.kind == TokKind::Open) {
      open.emplace_back(static_cast<uint32_t>(i), top);
      top = token_hash(t);
    } else if (t.kind == TokKind::Close) {
      const auto [at, outer] = open.back();
      open.pop_back();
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

// A group already encoded from records, as a candidate for later repeats.
struct Built {
  uint64_t hash;
  uint32_t open;
};

// Fills `plan.repeats` (and `plan.ends` for them): each non-empty group that
// equals an earlier group sent as records. Walks the output as the encoder
// does, passing over copies and over repeated groups with all they hold.
void plan_repeats(const TokenStream& out, const List<uint32_t>& match, CopyPlan& plan) {
  plan.repeats.assign(out.size(), CopyPlan::kNoCopy);
  const List<uint64_t> hashes = group_hashes(out);
  // Groups by hash, kept in a small open-addressed table of positions.
  List<Built> table(64, Built{0, kNowhere});
  size_t used = 0;
  for (uint32_t i = 0; i < out.size(); ++i) {
    if (plan.starts[i] != CopyPlan::kNoCopy) {
      i = plan.ends[i];
      continue;
    }
    if (out[i].kind != TokKind::Open || match[i] == i + 1) continue;
    const uint32_t len = match[i] - i + 1;
    size_t slot = hashes[i] & (table.size() - 1);
    bool repeated = false;
    for (; table[slot].open != kNowhere; slot = (slot + 1) & (table.size() - 1)) {
      const uint32_t other = table[slot].open;
      if (table[slot].hash == hashes[i] && match[other] - other + 1 == len &&
          same_range(out, other, i, len)) {
        repeated = true;
        break;
      }
    }
    if (repeated) {
      plan.repeats[i] = table[slot].open;
      plan.ends[i] = match[i];
      i = match[i];
      continue;
    }
    table[slot] = Built{hashes[i], i};
    if (++used * 2 > table.size()) {
      List<Built> bigger(table.size() * 2, Built{0, kNowhere});
      for (const Built& b : table) {
        if (b.open == kNowhere) continue;
        size_t s = b.hash & (bigger.size() - 1);
        while (bigger[s].open != kNowhere) s = (s + 1) & (bigger.size() - 1);
        bigger[s] = b;
      }
      table.swap(bigger);
    }
  }
}

// Fills `plan.marks`: the last Copy of each input tree and the last Repeat
// of each kept group (in the order the encoder writes them), and the kept
// groups.
void plan_marks(const TokenStream& out, CopyPlan& plan) {
  plan.marks.assign(out.size(), 0);
  List<uint32_t> last_copy;  // by input tree index: the last output position
  List<uint32_t> last_repeat(out.size(), kNowhere);  // by the repeated Open
  for (uint32_t i = 0; i < out.size(); ++i) {
    if (plan.starts[i] != CopyPlan::kNoCopy) {
      const uint32_t tree = plan.starts[i];
      if (tree >= last_copy.size()) last_copy.resize(size_t{tree} + 1, kNowhere);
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

// The writer's state: where records and texts go, and per open group its
// Open's position and how many trees it holds so far.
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

  void open(uint32_t at) { open_.emplace_back(at, 0); }

  // The position of the innermost open group's Open.
  uint32_t innermost() const { return open_.back().first; }

  // Closes the innermost group, whose Open is `opener`.
  void close(const Tok& opener, bool kept) {
    const uint32_t trees = open_.back().second;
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

  void count_tree() {
    if (!open_.empty()) ++open_.back().second;
  }

  uint8_t* records_;
  uint8_t* text_;
  std::vector<std::pair<uint32_t, uint32_t>> open_;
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
  if (data == nullptr && len != 0) return Status{"wire: null buffer with a length"};
  static const uint8_t kEmpty[1] = {0};
  InputDecoder decoder(data == nullptr ? kEmpty : data, len, span_count, next_tree, out);
  Status st = decoder.run();
  if (st.ok()) next_tree = decoder.next_tree();
  return st;
}

Status decode_input(const uint8_t* data, size_t len, uint32_t span_count,
                    TokenStream& out) {
  uint32_t next_tree = 0;
  return decode_input(data, len, span_count, next_tree, out);
}

Status check_output(const TokenStream& toks, uint32_t span_count, const CopyPlan* plan) {
  if (toks.size() > std::numeric_limits<uint32_t>::max()) {
    return Status{"output has more tokens than the wire format can count"};
  }
  const bool copies = plan != nullptr && plan->starts.size() == toks.size();
  const bool repeats = plan != nullptr && plan->repeats.size() == toks.size();
  List<size_t> open;
  for (size_t i = 0; i < toks.size(); ++i) {
    if ((copies && plan->starts[i] != CopyPlan::kNoCopy) ||
        (repeats && plan->repeats[i] != CopyPlan::kNoCopy)) {
      i = plan->ends[i];  // a whole input tree or a repeat: balanced and checked
      continue;
    }
    const Tok& t = toks[i];
    if (!span_in_table(t.span, span_count)) {
      return output_error("span handle refers past the span table", i);
    }
    switch (t.kind) {
      case TokKind::Ident:
      case TokKind::Literal: {
        Status s = check_text(t, i);
        if (!s.ok()) return s;
        break;
      }
      case TokKind::Punct:
        if (!is_punct_char(t.ch)) return output_error("invalid punctuation character", i);
        break;
      case TokKind::Open:
        open.push_back(i);
        break;
      case TokKind::Close:
        if (open.empty()) return output_error("close without an open group", i);
        if (toks[open.back()].delim != t.delim) {
          return output_error("close delimiter does not match its open", i);
        }
        open.pop_back();
        break;
      default:
        return output_error("unknown token kind", i);
    }
  }
  if (!open.empty()) return output_error("group is not closed", open.back());
  return Status{};
}

CopyPlan plan_copies(const TokenStream& out, const TokenStream& args, const TokenStream& item) {
  CopyPlan plan;
  List<uint32_t> match;
  if (out.size() >= kNowhere || !match_groups(out, match)) return plan;
  InputTrees in;
  if (index_input(args, item, in)) {
    plan_input_copies(out, in, plan);
  } else {
    plan.starts.assign(out.size(), CopyPlan::kNoCopy);
    plan.ends.assign(out.size(), 0);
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
  List<uint32_t> kept_number(plan.marks.empty() ? 0 : toks.size(), kNowhere);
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

std::vector<uint8_t> encode(const TokenStream& toks) {
  size_t size = 4;
  for (const Tok& t : toks) size += input_token_size(t);
  std::vector<uint8_t> out(size);
  uint8_t* dst = out.data();
  put_u32(dst, static_cast<uint32_t>(toks.size()));
  for (const Tok& t : toks) put_input_token(dst, t);
  return out;
}

uint32_t number_trees(TokenStream& toks, uint32_t first) {
  List<Span> open;  // the spans of the groups open at the cursor
  uint32_t next = first;
  for (Tok& t : toks) {
    if (t.kind == TokKind::Close) {
      if (open.empty()) continue;  // unbalanced: the caller broke the contract
      t.span = open.back();
      open.pop_back();
      continue;
    }
    t.span = span::input(next++);
    if (t.kind == TokKind::Open) open.push_back(t.span);
  }
  return next;
}

}  // namespace quorvel::wire
