// The wire format between the shim and the core: a stream survives the trip,
// and every kind of broken buffer is refused with a message.
#include "devkit/wire_write.h"
#include "ffi/wire.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "devkit/lexer.h"
#include "devkit/token_text.h"
#include "devkit/wire_read.h"
#include "ffi/c_entry.h"
#include "ffi/entry.h"

namespace quorvel {
namespace {

using Bytes = std::vector<uint8_t>;

// Writes wire bytes by hand, so that a case can say exactly what is broken.
class WireBuilder {
 public:
  // Each writer returns the builder, so a buffer reads as one chain of fields in wire order.
  // Nothing is validated here, which lets a case put any value in any field.
  WireBuilder& u8(uint8_t v) {
    bytes_.push_back(v);
    return *this;
  }
  WireBuilder& u32(uint32_t v) {
    // Lowest byte first: 0x0102 is written as 02 01 00 00.
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  WireBuilder& text(std::string_view s) {
    // The length counts bytes, not characters, and no terminator follows the text.
    u32(static_cast<uint32_t>(s.size()));
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    return *this;
  }
  // Kind 0, raw flag, span, text length, text: 10 bytes plus the text. A raw identifier has to be
  // spelled out with `u8` calls, since the flag is fixed at 0 here.
  WireBuilder& ident(std::string_view s, uint32_t span = 0) { return u8(0).u8(0).u32(span).text(s); }
  // Kind 1, character, joint flag, span: 7 bytes. After the 4-byte count, a token that follows one
  // punct therefore starts at byte 11, the offset in many of the expected messages below.
  WireBuilder& punct(uint8_t c, uint32_t span = 0) { return u8(1).u8(c).u8(0).u32(span); }
  // Kind 2, span, text length, text: 9 bytes plus the text, with no flag byte, so the span starts
  // right after the kind.
  WireBuilder& literal(std::string_view s, uint32_t span = 0) { return u8(2).u32(span).text(s); }
  // Kind 3, delimiter, span: 6 bytes, the same size as a close. The delimiters run from 0 to 3,
  // and 4 is the first unknown one.
  WireBuilder& open(uint8_t delim, uint32_t span = 0) { return u8(3).u8(delim).u32(span); }
  WireBuilder& close(uint8_t delim, uint32_t span = 0) { return u8(4).u8(delim).u32(span); }
  Bytes done() const { return bytes_; }

 private:
  Bytes bytes_;
};

// Starts a buffer with its token count. The count is not compared with what is appended
// afterwards, so a case can promise more or fewer tokens than it writes.
WireBuilder count(uint32_t n) {
  WireBuilder b;
  b.u32(n);
  return b;
}

// `pub fn r#type<'a>(x: &'a u8) -> [u8; 2usize] { $crate:: «café r#"..."#» }`
// with one span per token, a group's Open and Close sharing its entry, as the
// shim numbers them.
TokenStream sample_stream() {
  uint32_t next = 0;
  // Each call takes the next index, so the order of the statements below is the numbering. With
  // one call per token or group, the sample uses indexes 0 to 26.
  auto s = [&next] { return span::input(next++); };
  TokenStream t;
  t.push_back(Tok::ident("pub", s()));
  t.push_back(Tok::ident("fn", s()));
  t.push_back(Tok::ident("type", s(), /*raw=*/true));
  t.push_back(Tok::punct('<', false, s()));
  t.push_back(Tok::punct('\'', true, s()));
  t.push_back(Tok::ident("a", s()));
  t.push_back(Tok::punct('>', false, s()));
  // Drawn before the group's contents, so the group's index is lower than those inside it, and
  // reused for the Close. Calling `s()` again at the Close would give the group two entries, which
  // the decoder refuses.
  const Span params = s();
  t.push_back(Tok::open(Delim::Paren, params));
  t.push_back(Tok::ident("x", s()));
  t.push_back(Tok::punct(':', false, s()));
  t.push_back(Tok::punct('&', false, s()));
  t.push_back(Tok::punct('\'', true, s()));
  t.push_back(Tok::ident("a", s()));
  t.push_back(Tok::ident("u8", s()));
  t.push_back(Tok::close(Delim::Paren, params));
  t.push_back(Tok::punct('-', true, s()));
  t.push_back(Tok::punct('>', false, s()));
  const Span array = s();
  t.push_back(Tok::open(Delim::Bracket, array));
  t.push_back(Tok::ident("u8", s()));
  t.push_back(Tok::punct(';', false, s()));
  t.push_back(Tok::literal("2usize", s()));
  t.push_back(Tok::close(Delim::Bracket, array));
  const Span body = s();
  t.push_back(Tok::open(Delim::Brace, body));
  t.push_back(Tok::ident("$crate", s()));
  t.push_back(Tok::punct(':', true, s()));
  t.push_back(Tok::punct(':', false, s()));
  const Span invisible = s();
  t.push_back(Tok::open(Delim::None, invisible));
  t.push_back(Tok::ident("caf\xC3\xA9", s()));
  t.push_back(Tok::literal("r#\"a \"q\" \xE2\x9C\x93\"#", s()));
  t.push_back(Tok::close(Delim::None, invisible));
  t.push_back(Tok::close(Delim::Brace, body));
  return t;
}

uint32_t span_count_of(const TokenStream& t) {
  uint32_t max = 0;
  // Indexes start at 0, so the table needs the highest index plus one entries; for the sample
  // stream that is 27. An empty stream needs none.
  for (const Tok& tok : t) max = std::max(max, span::index_of(tok.span) + 1);
  return max;
}

void expect_same_stream(const TokenStream& want, const TokenStream& got) {
  // Stops this helper before the loop could index past the shorter stream. It returns only from
  // the helper, so the calling test carries on with the failure recorded.
  ASSERT_EQ(want.size(), got.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_TRUE(same_token(want[i], got[i], /*with_spans=*/true))
        << "token " << i << ": want " << to_text({want[i]}) << ", got " << to_text({got[i]});
  }
}

TEST(WireRoundTrip, EveryTokenKindAndDelimiterSurvives) {
  const TokenStream original = sample_stream();
  const Bytes bytes = wire::encode(original);

  TokenStream decoded;
  const wire::Status st =
      wire::decode_input(bytes.data(), bytes.size(), span_count_of(original), decoded);
  ASSERT_TRUE(st.ok()) << st.error;
  expect_same_stream(original, decoded);
}

TEST(WireRoundTrip, DecodedTextPointsIntoTheBuffer) {
  const Bytes bytes = count(1).ident("name").done();
  TokenStream decoded;
  ASSERT_TRUE(wire::decode_input(bytes.data(), bytes.size(), 1, decoded).ok());
  ASSERT_EQ(decoded.size(), 1u);
  const auto* text = reinterpret_cast<const uint8_t*>(decoded[0].text().data());
  // The decoded text lies inside the input buffer instead of being a copy, so the buffer has to
  // outlive the tokens read from it.
  EXPECT_GE(text, bytes.data());
  EXPECT_LT(text, bytes.data() + bytes.size());
}

TEST(WireRoundTrip, DeepNestingNeedsNoRecursion) {
  // Deep enough that a reader or writer using a stack frame per nesting level would risk running
  // out of stack.
  constexpr int kDepth = 200000;
  TokenStream deep;
  for (int i = 0; i < kDepth; ++i) deep.push_back(Tok::open(Delim::Paren, span::input(0)));
  for (int i = 0; i < kDepth; ++i) deep.push_back(Tok::close(Delim::Paren, span::input(0)));
  // The tokens were all made with index 0, which the decoder would refuse as repeated. This gives
  // each group its own entry and returns the first free index, which serves as the span count.
  const uint32_t spans = wire::number_trees(deep, 0);
  const Bytes bytes = wire::encode(deep);
  TokenStream decoded;
  const wire::Status st = wire::decode_input(bytes.data(), bytes.size(), spans, decoded);
  ASSERT_TRUE(st.ok()) << st.error;
  EXPECT_EQ(decoded.size(), deep.size());
}

struct MalformedCase {
  const char* name;
  Bytes bytes;
  // Number of entries in the span table; an index is valid only when it is below this, so with a
  // count of 3 the index 3 is refused.
  uint32_t span_count;
  const char* error_part;  // a piece of the expected message
};

TEST(WireDecode, RejectsMalformedBuffers) {
  // Each buffer gets past the checks that come before the one it is named for. In "fewer tokens
  // than counted" the eight-letter name leaves 18 bytes after the count, room for two tokens of
  // the smallest size, 6 bytes, so the count is accepted and the failure is a truncated token.
  // Shortening that name could move the failure to the count check.
  const MalformedCase cases[] = {
      {"empty buffer", {}, 1, "no token count"},
      {"count cut short", {1, 0}, 1, "no token count"},
      {"token cut short", count(1).u8(0).u8(0).u32(0).done(), 1, "truncated token"},
      {"fewer tokens than counted", count(2).ident("abcdefgh").done(), 1, "truncated token"},
      {"count beyond the buffer", count(0xFFFFFFFFu).ident("a").done(), 1, "larger than"},
      {"bytes after the last token", count(1).ident("a").u8(0).done(), 1, "bytes left"},
      {"text length past the end", count(1).u8(0).u8(0).u32(0).u32(100).u8('a').done(), 1,
       "past the end"},
      {"unknown kind", count(1).u8(7).u8(0).u32(0).done(), 1, "unknown token kind 7"},
      {"unknown delimiter", count(2).open(4).close(4).done(), 1, "unknown delimiter 4"},
      {"group never closed", count(2).open(0).ident("a", 1).done(), 2, "not closed"},
      {"close without open", count(1).close(1).done(), 1, "close without an open"},
      {"mismatched delimiter", count(2).open(0).close(1).done(), 1, "does not match"},
      {"close span differs", count(2).open(0, 0).close(0, 1).done(), 2, "span differs"},
      {"span index at the count", count(1).ident("a", 3).done(), 3, "span index"},
      {"huge span index", count(1).punct('+', 0xFFFFFFFFu).done(), 1, "span index"},
      {"span table too large", count(0).done(), 0x40000001u, "span table"},
      // Every tree has its own span-table entry, numbered in order.
      {"two trees with one index", count(2).ident("a", 1).ident("b", 1).done(), 2, "not above"},
      {"index below the previous tree's", count(2).ident("a", 1).punct('+', 0).done(), 2,
       "not above"},
      {"group's contents with its index", count(3).open(1, 0).literal("1", 0).close(1, 0).done(), 1,
       "not above"},
      {"letter as punct", count(1).punct('a').done(), 1, "punctuation"},
      {"nul as punct", count(1).punct(0).done(), 1, "punctuation"},
      {"joint flag 2", count(1).u8(1).u8('+').u8(2).u32(0).done(), 1, "joint flag"},
      {"raw flag 2", count(1).u8(0).u8(2).u32(0).text("a").done(), 1, "raw flag"},
      {"empty identifier", count(1).ident("").done(), 1, "malformed identifier"},
      {"identifier with a space", count(1).ident("a b").done(), 1, "malformed identifier"},
      {"identifier with r#", count(1).ident("r#a").done(), 1, "malformed identifier"},
      {"dollar other than $crate", count(1).ident("$self").done(), 1, "malformed identifier"},
      {"raw self", count(1).u8(0).u8(1).u32(0).text("self").done(), 1, "no raw form"},
      {"raw $crate", count(1).u8(0).u8(1).u32(0).text("$crate").done(), 1, "no raw form"},
      {"empty literal", count(1).literal("").done(), 1, "empty literal"},
      {"invalid UTF-8 in ident", count(1).ident("a\xFF").done(), 1, "UTF-8"},
      {"overlong UTF-8 in literal", count(1).literal("\"\xC0\xAF\"").done(), 1, "UTF-8"},
      {"surrogate in literal", count(1).literal("\"\xED\xA0\x80\"").done(), 1, "UTF-8"},
  };
  for (const MalformedCase& c : cases) {
    TokenStream out;
    const wire::Status st = wire::decode_input(c.bytes.data(), c.bytes.size(), c.span_count, out);
    EXPECT_FALSE(st.ok()) << c.name;
    // Only a piece of the message is compared, so the wording around it may change without
    // touching this table.
    EXPECT_NE(st.error.view().find(c.error_part), std::string::npos)
        << c.name << ": message was \"" << st.error << "\"";
  }
}

struct MessageCase {
  const char* name;
  Bytes bytes;
  uint32_t span_count;
  const char* message;  // the whole message
};

// Each refusal says what is wrong, with the numbers involved, and the byte
// offset of the token (or of its span) where it was found.
TEST(WireDecode, MessagesNameTheFaultAndItsOffset) {
  // Offsets follow from the field sizes. In "span at the count" the punct ends at byte 11, and the
  // identifier's kind and raw flag put its span at 13. In "span not above" the first identifier
  // ends at 15, and kind, character and joint flag put the span at 18. Most other faults give the
  // token's first byte, even "close span", at 4 + 6 = 10. An unclosed group is only known at the
  // end of the buffer, here byte 21, so its message names the token as well.
  const MessageCase cases[] = {
      {"no count", {1}, 1, "wire: truncated buffer (no token count) at byte 0"},
      {"span table too large", count(0).done(), 0x40000001u,
       "wire: span table larger than a handle can index at byte 0"},
      {"count beyond the buffer", count(3).ident("a").done(), 1,
       "wire: token count 3 larger than the buffer can hold at byte 0"},
      {"bytes left", count(1).punct('+').u8(9).done(), 1,
       "wire: bytes left after the last of 1 tokens at byte 11"},
      {"group not closed", count(2).ident("a", 0).open(1, 1).done(), 2,
       "wire: group opened at token 1 is not closed at byte 21"},
      {"truncated second token", count(2).punct('+').u8(0).u8(0).u32(1).done(), 2,
       "wire: truncated token at byte 11"},
      {"unknown kind", count(2).punct('+').u8(200).u8(0).u32(0).done(), 1,
       "wire: unknown token kind 200 at byte 11"},
      {"text past the end", count(1).u8(2).u32(0).u32(9).u8('1').done(), 1,
       "wire: text length past the end at byte 4"},
      {"text not UTF-8", count(2).punct('+').literal("\xC0", 1).done(), 2,
       "wire: text is not UTF-8 at byte 11"},
      {"span at the count", count(2).punct('+').ident("a", 7).done(), 7,
       "wire: span index not below the span count 7 at byte 13"},
      {"span not above", count(2).ident("a", 5).punct('+', 4).done(), 9,
       "wire: span index 4 is not above the previous tree's 5 (every token tree has its own "
       "entry, in order) at byte 18"},
      {"raw flag", count(1).u8(0).u8(3).u32(0).text("a").done(), 1,
       "wire: raw flag is not 0 or 1 at byte 4"},
      {"malformed identifier", count(2).punct('+').ident("9a", 1).done(), 2,
       "wire: malformed identifier at byte 11"},
      {"no raw form", count(1).u8(0).u8(1).u32(0).text("super").done(), 1,
       "wire: raw identifier with no raw form at byte 4"},
      {"bad punctuation", count(2).punct('+').punct('A', 1).done(), 2,
       "wire: invalid punctuation character 65 at byte 11"},
      {"joint flag", count(1).u8(1).u8('+').u8(7).u32(0).done(), 1,
       "wire: joint flag is not 0 or 1 at byte 4"},
      {"empty literal", count(2).punct('+').literal("", 1).done(), 2,
       "wire: empty literal at byte 11"},
      {"unknown delimiter", count(2).punct('+').open(9, 1).done(), 2,
       "wire: unknown delimiter 9 at byte 11"},
      {"close without open", count(2).punct('+').close(0, 0).done(), 1,
       "wire: close without an open group at byte 11"},
      {"close mismatch", count(2).open(2, 0).close(1, 0).done(), 1,
       "wire: close delimiter does not match its open at byte 10"},
      {"close span", count(2).open(2, 0).close(2, 1).done(), 2,
       "wire: close span differs from its group's span at byte 10"},
  };
  for (const MessageCase& c : cases) {
    TokenStream out;
    const wire::Status st = wire::decode_input(c.bytes.data(), c.bytes.size(), c.span_count, out);
    EXPECT_EQ(st.error, c.message) << c.name;
  }
  TokenStream out;
  // A null pointer with a nonzero length is refused before anything is read, so this message
  // carries no byte offset.
  EXPECT_EQ(wire::decode_input(nullptr, 4, 1, out).error, "wire: null buffer with a length");
}

// A second buffer of a call continues the numbering of the first, and its
// messages name the first buffer's last tree.
TEST(WireDecode, TheNextBufferStartsAboveTheLastTree) {
  // The group has index 0 and its content 1. The close repeats 0 and does not count as a new tree,
  // so the next free index is 2.
  const Bytes args = count(3).open(0, 0).ident("a", 1).close(0, 0).done();
  const Bytes item = count(1).ident("b", 1).done();
  uint32_t next_tree = 0;
  TokenStream args_toks;
  // A span count of 4 covers all the indexes used here, so the failure below can only come from
  // the order of the trees and not from their range.
  ASSERT_TRUE(wire::decode_input(args.data(), args.size(), 4, next_tree, args_toks).ok());
  EXPECT_EQ(next_tree, 2u);
  TokenStream item_toks;
  const wire::Status st = wire::decode_input(item.data(), item.size(), 4, next_tree, item_toks);
  // The previous tree's 1 is the last one of the argument buffer. Byte 6 is counted within the
  // item buffer: 4 for the count, then the kind and the raw flag.
  EXPECT_EQ(st.error,
            "wire: span index 1 is not above the previous tree's 1 (every token tree has its "
            "own entry, in order) at byte 6");
  // A refused buffer leaves the counter where the last accepted one put it.
  EXPECT_EQ(next_tree, 2u);
}

TEST(WireDecode, RejectsEveryTruncation) {
  const TokenStream stream = sample_stream();
  const Bytes bytes = wire::encode(stream);
  // Runs over each strict prefix, from no bytes at all to one byte short. The full length is left
  // out because it decodes.
  for (size_t len = 0; len < bytes.size(); ++len) {
    TokenStream out;
    EXPECT_FALSE(wire::decode_input(bytes.data(), len, span_count_of(stream), out).ok())
        << "prefix of " << len << " bytes";
  }
}

struct Utf8Case {
  const char* text;
  bool valid;
};

TEST(WireUtf8, AcceptsWellFormedAndRejectsTheRest) {
  // The rows sit on both sides of the limits: F4 8F BF BF is the last code point and F4 90 80 80
  // the one after it. The overlong rows spell values that have a shorter form, such as E0 80 AF
  // for 2F, and ED BF BF spells the surrogate DFFF.
  const Utf8Case cases[] = {
      {"plain", true},
      {"\xC3\xA9", true},               // é
      {"\xE2\x9C\x93", true},           // ✓
      {"\xF0\x9F\x98\x80", true},       // 😀
      {"\xF4\x8F\xBF\xBF", true},       // U+10FFFF
      {"\x80", false},                  // lone continuation byte
      {"\xC3", false},                  // sequence cut short
      {"\xC1\xBF", false},              // overlong 2-byte
      {"\xE0\x80\xAF", false},          // overlong 3-byte
      {"\xF0\x80\x80\xAF", false},      // overlong 4-byte
      {"\xED\xBF\xBF", false},          // surrogate
      {"\xF4\x90\x80\x80", false},      // past U+10FFFF
      {"\xF8\x88\x80\x80\x80", false},  // 5-byte form
      {"\xE2\x28\xA1", false},          // bad continuation
  };
  for (const Utf8Case& c : cases) {
    // The text is passed as a C string, so a case ends at its first zero byte and cannot contain
    // one.
    EXPECT_EQ(wire::is_utf8(c.text), c.valid) << "case \"" << c.text << "\"";
  }
}

struct OutputCase {
  const char* name;
  TokenStream tokens;
  const char* error_part;
};

TEST(WireOutput, RefusesStreamsTheShimCouldNotRebuild) {
  const Span at = span::call_site();
  // The table passed below has 5 entries, so index 5 is the first one outside it. A mixed-site
  // span made from an input span carries that index too and is held to the same limit.
  const OutputCase cases[] = {
      {"unclosed group", {Tok::open(Delim::Brace, at)}, "not closed"},
      {"close without open", {Tok::close(Delim::Paren, at)}, "close without"},
      {"mismatched delimiter",
       {Tok::open(Delim::Paren, at), Tok::close(Delim::Bracket, at)},
       "does not match"},
      {"bad punct", {Tok::punct('a', false, at)}, "punctuation"},
      {"input span past the table", {Tok::ident("x", span::input(5))}, "span table"},
      {"mixed input span past the table",
       {Tok::ident("x", span::resolved_at_mixed(span::input(5)))},
       "span table"},
      {"ident with a space", {Tok::ident("a b", at)}, "malformed identifier"},
      {"empty literal", {Tok::literal("", at)}, "empty literal"},
  };
  for (const OutputCase& c : cases) {
    const wire::Status st = wire::check_output(c.tokens, 5);
    EXPECT_FALSE(st.ok()) << c.name;
    // An accepted stream fails this check as well, since its error text would lack the expected
    // piece.
    EXPECT_NE(st.error.view().find(c.error_part), std::string::npos)
        << c.name << ": message was \"" << st.error << "\"";
  }
}

struct OutputMessageCase {
  const char* name;
  TokenStream tokens;
  const char* message;  // the whole message
};

TEST(WireOutput, MessagesNameTheTokenAndTheFault) {
  const Span at = span::call_site();
  const Tok x = Tok::ident("x", at);
  // Tokens are counted from 0 over the flat stream, delimiters included. In "group not closed" the
  // parentheses at 1 and 3 match, so the one reported is the brace at 0, the open that was left
  // over, and not the end of the stream.
  const OutputMessageCase cases[] = {
      {"span past the table", {x, Tok::literal("1", span::input(5))},
       "output token 1: span handle refers past the span table"},
      {"text not UTF-8", {x, x, Tok::literal("\xFF", at)}, "output token 2: text is not UTF-8"},
      {"malformed identifier", {x, Tok::ident("a-b", at)},
       "output token 1: malformed identifier 'a-b'"},
      {"no raw form", {Tok::ident("crate", at, /*raw=*/true)},
       "output token 0: 'crate' cannot be a raw identifier"},
      {"empty literal", {x, Tok::literal("", at)}, "output token 1: empty literal"},
      {"bad punctuation", {Tok::punct('"', false, at)},
       "output token 0: invalid punctuation character"},
      {"close without open", {x, Tok::close(Delim::Brace, at)},
       "output token 1: close without an open group"},
      {"close mismatch", {Tok::open(Delim::Brace, at), Tok::close(Delim::None, at)},
       "output token 1: close delimiter does not match its open"},
      {"group not closed", {Tok::open(Delim::Brace, at), Tok::open(Delim::Paren, at), x,
                            Tok::close(Delim::Paren, at)},
       "output token 0: group is not closed"},
  };
  for (const OutputMessageCase& c : cases) {
    EXPECT_EQ(wire::check_output(c.tokens, 5).error, c.message) << c.name;
  }
}

TEST(WireOutput, AcceptsEverySpanTag) {
  const TokenStream toks = {
      Tok::ident("a", span::input(4)),
      Tok::ident("b", span::call_site()),
      Tok::ident("c", span::mixed_site()),
      Tok::ident("d", span::resolved_at_mixed(span::input(4))),
  };
  const wire::Status st = wire::check_output(toks, 5);
  EXPECT_TRUE(st.ok()) << st.error;
}

// ---- Copies of input trees --------------------------------------------------

// The input `f ( a b ) ;` numbered as the shim numbers it: f=0, (=1, a=2,
// b=3, )=1, ;=4.
TokenStream copy_input() {
  // Positions and tree indexes part ways after the group: the close at position 4 has index 1, and
  // the semicolon at position 5 has index 4. The cases below pick tokens by position, while their
  // expected plans and records give tree indexes.
  return {Tok::ident("f", span::input(0)), Tok::open(Delim::Paren, span::input(1)),
          Tok::ident("a", span::input(2)), Tok::ident("b", span::input(3)),
          Tok::close(Delim::Paren, span::input(1)), Tok::punct(';', false, span::input(4))};
}

// The plan as text: per output token the copied tree index, `.` for none,
// `-` for a token inside a copied group.
std::string plan_text(const TokenStream& out, const wire::CopyPlan& plan) {
  if (plan.starts.empty()) return "none";
  std::string text;
  for (size_t i = 0; i < out.size(); ++i) {
    if (plan.starts[i] == wire::CopyPlan::kNoCopy) {
      text += '.';
      continue;
    }
    text += std::to_string(plan.starts[i]);
    // `ends` holds the position of the copied tree's last token, not one past it. For the group at
    // positions 1 to 4 the loop writes three dashes and leaves `i` on the close, and the outer
    // increment steps past it. A single token has its end equal to its start and gets no dash.
    const uint32_t end = plan.ends[i];
    for (; i < end; ++i) text += '-';
  }
  return text;
}

TEST(WireCopies, OnlyIdenticalTreesAreCopied) {
  const TokenStream in = copy_input();
  TokenStream renamed = in;
  // Changing one token inside the group rules out copying the group as a whole. Its delimiters are
  // then generated and its contents matched one by one, hence `0..3.4`, where only `a` is lost.
  renamed[2].set_text("z");
  TokenStream respanned = in;
  respanned[0].span = span::call_site();
  TokenStream rejoined = in;
  // Spacing is part of a token's identity: the text and the span still match, yet the semicolon
  // can no longer be copied.
  rejoined[5].joint = true;
  TokenStream misnumbered = in;
  // Gives `b` the index of `a`, so an index no longer names a single tree. The expected plan
  // copies nothing at all, not even `f`, whose own number is still right.
  misnumbered[3].span = span::input(2);
  // The same group with `a` and `b` swapped: the contents are still copied singly, as trees 3 and
  // 2, inside a rebuilt group.
  TokenStream reordered = {in[1], in[3], in[2], in[4]};
  struct Case {
    const char* name;
    TokenStream input;
    TokenStream out;
    std::string plan;
  };
  const Case cases[] = {
      {"unchanged", in, in, "01---4"},
      {"a group twice", in, {in[1], in[2], in[3], in[4], in[1], in[2], in[3], in[4]}, "1---1---"},
      {"changed inside a group", in, renamed, "0..3.4"},
      {"other span", in, respanned, ".1---4"},
      {"other spacing", in, rejoined, "01---."},
      {"reordered group", in, reordered, ".32."},
      {"input not numbered in order", misnumbered, in, "......"},
  };
  for (const Case& c : cases) {
    const wire::CopyPlan plan = wire::plan_copies(c.out, {}, c.input);
    EXPECT_EQ(plan_text(c.out, plan), c.plan) << c.name;
  }
}

TEST(WireCopies, CheckingWithAPlanStillRefusesWhatIsNotCopied) {
  const TokenStream in = copy_input();
  const Span at = span::call_site();
  struct Case {
    const char* name;
    TokenStream out;
    bool ok;
  };
  // Copied trees and generated tokens are mixed so that the check has to keep its count of open
  // groups across a copy. In the last row the whole group is copied, and the extra close then has
  // no open left to match.
  const Case cases[] = {
      {"copies only", in, true},
      {"copies and a generated ident", {in[0], Tok::ident("g", at), in[1], in[2], in[3], in[4]}, true},
      {"bad ident beside copies", {in[0], Tok::ident("a b", at), in[5]}, false},
      {"bad ident inside a rebuilt group",
       {in[1], in[2], Tok::ident("1x", at), in[4]}, false},
      {"unclosed group around a copy", {Tok::open(Delim::Brace, at), in[0]}, false},
      {"stray close after a copied group", {in[1], in[2], in[3], in[4], in[4]}, false},
  };
  for (const Case& c : cases) {
    const wire::CopyPlan plan = wire::plan_copies(c.out, {}, in);
    const wire::Status with_plan = wire::check_output(c.out, 5, &plan);
    EXPECT_EQ(with_plan.ok(), c.ok) << c.name << ": " << with_plan.error;
    // A plan may save work but must not change the verdict: checking without one has to accept and
    // refuse the same streams.
    EXPECT_EQ(with_plan.ok(), wire::check_output(c.out, 5).ok()) << c.name;
  }
}

// ---- Output records ----------------------------------------------------------

// The records of an output buffer as text, one word per record: its kind's
// letter (Ident, Punct, Literal, Group, Copy, Repeat), its value, `*` for
// the last-use or kept flag; then `|` and the texts.
std::string records_text(const Bytes& bytes) {
  uint32_t count = 0;
  // The buffer opens with two 4-byte numbers, the record count and the length of the texts, hence
  // the 8 below. Nothing is bounds-checked here, so this is meant for buffers the encoder
  // produced.
  std::memcpy(&count, bytes.data(), 4);
  std::string text;
  for (uint32_t i = 0; i < count; ++i) {
    // A record is 12 bytes: kind, flags, character and a padding byte, then the span at 4 and the
    // value at 8. `memcpy` is used because the byte pointer is not known to be aligned for a
    // 32-bit read.
    const uint8_t* r = bytes.data() + 8 + 12 * size_t{i};
    uint32_t value = 0;
    std::memcpy(&value, r + 8, 4);
    if (!text.empty()) text += ' ';
    // The remainder keeps an unknown kind from indexing past the six letters.
    text += "IPLGCR"[r[0] % 6];
    // Punctuation carries its character in the record itself. For identifiers and literals the
    // value is the text's length, for a group the number of trees directly inside it, and for
    // copies and repeats an index.
    if (r[0] == 1) {
      text += static_cast<char>(r[2]);
    } else {
      text += std::to_string(value);
    }
    // The flag bits depend on the kind: on a group, 4 marks it as kept for repeats; on a copy or
    // repeat, 1 marks the last use. An identifier uses bit 1 for raw, which is not shown here.
    const bool flagged = r[0] == 3 ? (r[1] & 4) != 0 : r[0] >= 4 && (r[1] & 1) != 0;
    if (flagged) text += '*';
  }
  return text + " |" + std::string(bytes.begin() + 8 + 12 * size_t{count}, bytes.end());
}

Bytes encode_output(const TokenStream& out, const TokenStream& input) {
  const wire::CopyPlan plan = wire::plan_copies(out, {}, input);
  // `encode_into` receives a bare pointer and no size, so the buffer must be measured for the same
  // stream and the same plan that are then written.
  Bytes bytes(wire::encoded_size(out, plan));
  wire::encode_into(out, plan, bytes.data());
  return bytes;
}

// Each tree is one record after its contents; copies name input trees,
// repeats the kept groups, and the last use of each is marked.
TEST(WireOutput, RecordsListTreesInPostOrderWithCopiesAndRepeats) {
  const TokenStream in = copy_input();
  const Span at = span::call_site();
  const Tok hash = Tok::punct('#', false, at);
  const Tok open = Tok::open(Delim::Bracket, at);
  const Tok close = Tok::close(Delim::Bracket, at);
  const Tok word = Tok::ident("x", at);
  const Tok lit = Tok::literal("\"s\"", at);
  struct Case {
    const char* name;
    TokenStream out;
    const char* records;
  };
  // In "a generated group thrice" the first group is written out and kept (`G1*`), the later two
  // are `R0`, the index of the first kept group, and only the last carries the mark. In "a copy
  // inside a repeated group" tree 0 appears twice in the output but is written once, so that one
  // copy is already its last use. An empty group is a single record anyway, so a repeat would save
  // nothing.
  const Case cases[] = {
      {"generated only", {word, open, word, lit, close, hash}, "I1 I1 L3 G2 P# |xx\"s\""},
      {"the input unchanged", in, "C0* C1* C4* |"},
      {"a tree copied twice", {in[0], in[0], in[5]}, "C0 C0* C4* |"},
      {"a generated group thrice",
       {hash, open, word, close, hash, open, word, close, hash, open, word, close},
       "P# I1 G1* P# R0 P# R0* |x"},
      {"a copy inside a repeated group",
       {open, in[0], close, open, in[0], close}, "C0* G1* R0* |"},
      {"empty groups are not repeated", {open, close, open, close}, "G0 G0 |"},
  };
  for (const Case& c : cases) {
    const Bytes bytes = encode_output(c.out, in);
    EXPECT_EQ(records_text(bytes), c.records) << c.name;
    TokenStream back;
    // The reader needs the original input as well, because a copy record holds only a tree's index
    // and not its tokens.
    const wire::Status st = wire::decode_output(bytes.data(), bytes.size(), in, 5, back);
    ASSERT_TRUE(st.ok()) << c.name << ": " << st.error;
    expect_same_stream(c.out, back);
  }
}

// Answers the shim must refuse; the reader of the tests refuses the same.
TEST(WireOutput, BrokenAnswersAreRefused) {
  const TokenStream in = copy_input();
  struct Record {
    uint8_t kind, flags, ch;
    uint32_t span, value;
  };
  // Builds an answer whose counts match what it is given, so each case is wrong only in the field
  // it sets. Broken sizes are made afterwards by editing the bytes.
  auto answer = [](std::vector<Record> records, std::string_view texts, uint8_t pad = 0) {
    Bytes out(8 + 12 * records.size());
    const auto count = static_cast<uint32_t>(records.size());
    const auto len = static_cast<uint32_t>(texts.size());
    std::memcpy(out.data(), &count, 4);
    std::memcpy(out.data() + 4, &len, 4);
    for (size_t i = 0; i < records.size(); ++i) {
      uint8_t* r = out.data() + 8 + 12 * i;
      r[0] = records[i].kind;
      r[1] = records[i].flags;
      r[2] = records[i].ch;
      r[3] = pad;
      std::memcpy(r + 4, &records[i].span, 4);
      std::memcpy(r + 8, &records[i].value, 4);
    }
    out.insert(out.end(), texts.begin(), texts.end());
    return out;
  };
  const uint32_t at = span::call_site();
  Bytes short_records = answer({{1, 0, '+', at, 0}}, "");
  // One byte short: the header promises a 12-byte record and only 11 bytes follow it.
  short_records.pop_back();
  struct Case {
    const char* name;
    Bytes bytes;
    const char* error;
  };
  // The input has trees 0 to 4, so a copy of 5 is the first one out of range. Repeats index only
  // the groups flagged as kept: in "repeat of a group not kept" that list is empty and even 0 is
  // past its end. In "bytes after the texts" the patched byte 4 is the low byte of the texts'
  // length, which then says 0 while one byte remains.
  const Case cases[] = {
      {"truncated header", Bytes{1, 0, 0}, "truncated header"},
      {"records past the end", short_records, "records past the end"},
      {"bytes after the texts", [&] { Bytes b = answer({}, "x"); b[4] = 0; return b; }(),
       "texts do not fill"},
      {"texts left over", answer({}, "x"), "left over"},
      {"unknown kind", answer({{9, 0, 0, at, 0}}, ""), "unknown record kind"},
      {"padding", answer({{1, 0, '+', at, 0}}, "", 1), "padding"},
      {"span past the table", answer({{1, 0, '+', span::input(5), 0}}, ""), "span table"},
      {"bad punctuation", answer({{1, 0, 'a', at, 0}}, ""), "punctuation"},
      {"identifier starting with a digit", answer({{0, 0, 0, at, 2}}, "1x"), "identifier"},
      {"raw self", answer({{0, 1, 0, at, 4}}, "self"), "identifier"},
      {"not-ASCII flag on an ASCII name", answer({{0, 2, 0, at, 1}}, "x"), "identifier"},
      {"text past the end", answer({{2, 0, 0, at, 3}}, ""), "past the end"},
      {"group of trees not built", answer({{3, 0, 0, at, 1}}, ""), "not built"},
      {"copy past the table", answer({{4, 1, 0, 0, 5}}, ""), "past the end"},
      {"copy after its last use", answer({{4, 1, 0, 0, 0}, {4, 0, 0, 0, 0}}, ""),
       "last use"},
      {"repeat of a group not kept", answer({{3, 0, 0, at, 0}, {5, 0, 0, 0, 0}}, ""),
       "past the end"},
      {"repeat after its last use",
       answer({{3, 4, 0, at, 0}, {5, 1, 0, 0, 0}, {5, 1, 0, 0, 0}}, ""), "last use"},
  };
  for (const Case& c : cases) {
    TokenStream back;
    const wire::Status st = wire::decode_output(c.bytes.data(), c.bytes.size(), in, 5, back);
    EXPECT_FALSE(st.ok()) << c.name;
    EXPECT_NE(st.error.view().find(c.error), std::string::npos) << c.name << ": " << st.error;
  }
}

// ---- The C entry --------------------------------------------------------

std::string text_of(const QuorvelBuf& buf) {
  return std::string(reinterpret_cast<const char*>(buf.data), buf.len);
}

TEST(CEntry, MalformedBufferGivesFailureWithMessage) {
  const Bytes args = count(0).done();
  // Promises one token and gives only its kind byte. The arguments are a valid empty stream, so
  // the message has to blame the item.
  const Bytes item = count(1).u8(9).done();
  QuorvelBuf out{nullptr, 0};
  const int32_t status =
      quorvel_expand(args.data(), args.size(), item.data(), item.size(), 1, &out);
  EXPECT_EQ(status, QUORVEL_FAILED);
  EXPECT_NE(text_of(out).find("bad item tokens"), std::string::npos) << text_of(out);
  // A failed call also fills the buffer, with its message, so it is freed on this path too.
  quorvel_free(out);
}

TEST(CEntry, MissingBuffersAreFailuresNotCrashes) {
  QuorvelBuf out{nullptr, 0};
  // Even an empty stream needs its 4-byte count, so null with length 0 is malformed. The arguments
  // are decoded first, which is why they are the ones named.
  EXPECT_EQ(quorvel_expand(nullptr, 0, nullptr, 0, 0, &out), QUORVEL_FAILED);
  EXPECT_NE(text_of(out).find("bad argument tokens"), std::string::npos) << text_of(out);
  quorvel_free(out);

  const Bytes empty = count(0).done();
  // With no place to put a message, the status is the only report, and there is nothing to free.
  EXPECT_EQ(quorvel_expand(empty.data(), empty.size(), empty.data(), empty.size(), 0, nullptr),
            QUORVEL_FAILED);
}

// The body rewriting finds the body's braces by their spans, so two trees
// sharing an entry once made it take a pattern's braces for the body's and
// print mismatched delimiters (an internal failure; the fuzzer's finding is
// kept in fuzz/regressions/c_entry/). Such buffers are refused as malformed,
// within one buffer and across the two of a call.
TEST(CEntry, TreesSharingASpanEntryAreRefused) {
  Lexed lexed;
  Lexed args;
  LexError err;
  ASSERT_TRUE(lex("impl T for X { async fn f(S { a }: S) {} }", lexed, err));
  ASSERT_TRUE(lex("?Send", args, err));
  TokenStream from_zero = lexed.tokens;
  const uint32_t spans = wire::number_trees(from_zero, 0);
  // `?Send` is two trees, so this returns 2 and the item that follows it has to start at index 2.
  const uint32_t args_spans = wire::number_trees(args.tokens, 0);
  TokenStream after_args = lexed.tokens;
  const uint32_t all_spans = wire::number_trees(after_args, args_spans);

  // The braces are the impl's, the pattern's and the body's, Open then Close
  // in source order; the body's take the pattern's entry.
  TokenStream shared = from_zero;
  std::vector<size_t> braces;
  for (size_t i = 0; i < shared.size(); ++i) {
    const bool group = shared[i].kind == TokKind::Open || shared[i].kind == TokKind::Close;
    if (group && shared[i].delim == Delim::Brace) braces.push_back(i);
  }
  ASSERT_EQ(braces.size(), 6u);
  // After sorting by position, braces 1 and 2 are the pattern's and 3 and 4 the body's. Numbered
  // from 0, the pattern's entry is 10 and the body's 14; giving the body 10 puts it below the 13
  // of the type just before it, so the order check refuses it.
  shared[braces[3]].span = shared[braces[1]].span;
  shared[braces[4]].span = shared[braces[1]].span;

  struct Case {
    const char* name;
    Bytes args;
    Bytes item;
    uint32_t span_count;
    const char* answer;  // a piece of the failure message, or "" for success
  };
  const Bytes no_args = count(0).done();
  // The last row starts the item at 0 although the arguments already used 0 and 1. Each buffer is
  // well numbered by itself, and only the numbering carried from one to the other shows the clash.
  const Case cases[] = {
      {"numbered as the shim numbers", wire::encode(args.tokens), wire::encode(after_args),
       all_spans, ""},
      {"body braces with the pattern's entry", no_args, wire::encode(shared), spans,
       "bad item tokens: wire: span index"},
      {"item numbered from 0 after arguments", wire::encode(args.tokens), wire::encode(from_zero),
       all_spans, "bad item tokens: wire: span index 0"},
  };
  for (const Case& c : cases) {
    QuorvelBuf out{nullptr, 0};
    const int32_t status = quorvel_expand(c.args.data(), c.args.size(), c.item.data(),
                                          c.item.size(), c.span_count, &out);
    // On success the buffer holds encoded records and not text, so it is read as a message only
    // after a failure.
    const std::string answer = status == QUORVEL_OK ? "" : text_of(out);
    if (*c.answer == '\0') {
      EXPECT_EQ(status, QUORVEL_OK) << c.name << ": " << answer;
    } else {
      EXPECT_EQ(status, QUORVEL_FAILED) << c.name;
      EXPECT_NE(answer.find(c.answer), std::string::npos) << c.name << ": " << answer;
    }
    quorvel_free(out);
  }
}

// Whole calls through the C entry, numbered as the shim numbers them: the
// answer read back (copies and repeats resolved) is exactly the expansion,
// tokens and spans, and is not the item as it went in.
TEST(CEntry, AnswersReadBackAsTheExpansion) {
  struct Case {
    const char* args;
    const char* item;
  };
  const Case cases[] = {
      {"", "trait Store { async fn get(&self, key: u8) -> u8; }"},
      {"?Send",
       "impl<'a, T: Clone> Store for Memory<'a, T> where T: Send {\n"
       "  async fn get(&self, key: &str) -> Option<T> { self.map.get(key).cloned() }\n"
       "  async fn put(&mut self, (a, b): (u8, u8), r#type: T) { let _ = (a, b, r#type); }\n"
       "  fn plain(&self) -> usize { 0 }\n"
       "}"},
      {"", "trait Defaults { async fn f(&self) -> String { format!(\"{}\", 1) } "
           "async fn g(self: Box<Self>, x: impl Into<u8>) {} }"},
      {"", "struct NotATrait;"},
  };
  for (const Case& c : cases) {
    Lexed args;
    Lexed item;
    LexError err;
    ASSERT_TRUE(lex(c.args, args, err) && lex(c.item, item, err)) << format_lex_error(err);
    const uint32_t args_spans = wire::number_trees(args.tokens, 0);
    // Continues from the arguments' last index, so the two buffers share one table and the
    // returned value is its full size.
    const uint32_t spans = wire::number_trees(item.tokens, args_spans);
    Arena arena;
    // The reference result, computed straight from the tokens without passing through the wire
    // format. The arena is declared before it and stays alive until the comparison is done.
    const AttributeOutput want = expand_attribute(arena, args.tokens, item.tokens);
    ASSERT_TRUE(want.ok) << want.message;

    const Bytes args_bytes = wire::encode(args.tokens);
    const Bytes item_bytes = wire::encode(item.tokens);
    QuorvelBuf out{nullptr, 0};
    const int32_t status = quorvel_expand(args_bytes.data(), args_bytes.size(),
                                          item_bytes.data(), item_bytes.size(), spans, &out);
    ASSERT_EQ(status, QUORVEL_OK) << text_of(out);
    // Tree indexes run through both buffers, so the reader gets the arguments and the item joined
    // in that order; the item alone would shift each copy by the number of argument trees.
    TokenStream input = args.tokens;
    input.insert(input.end(), item.tokens.begin(), item.tokens.end());
    TokenStream back;
    const wire::Status st = wire::decode_output(out.data, out.len, input, spans, back);
    ASSERT_TRUE(st.ok()) << c.item << ": " << st.error;
    expect_same_stream(want.tokens, back);
    // Guards against an answer that merely copies the item. It holds for `struct NotATrait;` as
    // well, which must also take the success path and come back as different tokens.
    EXPECT_NE(to_text(back), to_text(item.tokens)) << c.item;
    quorvel_free(out);
  }
}

}  // namespace
}  // namespace quorvel
