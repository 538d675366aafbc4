/*
 * Builds an input buffer in two passes: encode adds up the token sizes, allocates once, then
 * writes through a cursor that the put functions advance. The writers check no bounds, so
 * input_token_size and put_input_token must agree to the byte for every token kind. number_trees
 * changes spans in place, so it has to run before encode for its numbers to reach the buffer.
 */
#include "devkit/wire_write.h"

#include <cstring>
#include <string_view>

namespace quorvel::wire {
namespace {

void put_u8(uint8_t*& dst, uint8_t v) { *dst++ = v; }

// Least significant byte first whatever the host's byte order: 0x01020304 is written as 04 03 02
// 01.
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
      // Tag, raw flag, span, text length, then the text: `ab` takes 1 + 1 + 4 + 4 + 2 = 12 bytes.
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

}  // namespace

std::vector<uint8_t> encode(const TokenStream& toks) {
  // The 4 bytes hold the token count that precedes the tokens.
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
    // With `first` 0, `a (b) c` gets a = 0, Open = 1, b = 2, Close = 1 and c = 3, and 4 is
    // returned.
    t.span = span::input(next++);
    if (t.kind == TokKind::Open) open.push_back(t.span);
  }
  return next;
}

}  // namespace quorvel::wire
