// The C boundary: decode, expand, encode, and nothing escapes.
//
// Everything that can throw (decoding into vectors, the pipeline, encoding)
// runs inside one try block. The failure paths below it only use malloc and
// memcpy, so reporting an error can never throw in turn.
#include "ffi/c_entry.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <string_view>

#include "ffi/entry.h"
#include "ffi/wire.h"

namespace quorvel {
namespace {

// Puts `prefix` followed by `detail` into a fresh malloc'd buffer. Never
// throws; when memory is short the message is dropped and `out` stays empty.
int32_t fail_with(const char* prefix, std::string_view detail, QuorvelBuf& out) noexcept {
  const size_t a = std::strlen(prefix);
  const size_t b = detail.size();
  auto* data = static_cast<uint8_t*>(std::malloc(a + b + 1));
  if (data != nullptr) {
    std::memcpy(data, prefix, a);
    if (b != 0) std::memcpy(data + a, detail.data(), b);
    out = QuorvelBuf{data, a + b};
  }
  return QUORVEL_FAILED;
}

// The whole call once the boundary is guarded; may throw (bad_alloc).
int32_t expand_guarded(const uint8_t* args, size_t args_len, const uint8_t* item,
                       size_t item_len, uint32_t span_count, QuorvelBuf& out) {
  // The item's trees are numbered after the arguments' in the one table.
  uint32_t next_tree = 0;
  TokenStream args_toks;
  wire::Status st = wire::decode_input(args, args_len, span_count, next_tree, args_toks);
  if (!st.ok()) return fail_with("quorvel: bad argument tokens: ", st.error.view(), out);

  TokenStream item_toks;
  st = wire::decode_input(item, item_len, span_count, next_tree, item_toks);
  if (!st.ok()) return fail_with("quorvel: bad item tokens: ", st.error.view(), out);

  Arena arena;
  const AttributeOutput result = expand_attribute(arena, args_toks, item_toks);
  if (!result.ok) return fail_with("quorvel: internal error: ", result.message.view(), out);

  // Output identical to input trees goes back as Copy tokens.
  const wire::CopyPlan plan = wire::plan_copies(result.tokens, args_toks, item_toks);
  st = wire::check_output(result.tokens, span_count, &plan);
  if (!st.ok()) return fail_with("quorvel: internal error: bad output: ", st.error.view(), out);

  const size_t size = wire::encoded_size(result.tokens, plan);
  auto* data = static_cast<uint8_t*>(std::malloc(size));
  if (data == nullptr) return fail_with("quorvel: out of memory", "", out);
  wire::encode_into(result.tokens, plan, data);
  out = QuorvelBuf{data, size};
  return QUORVEL_OK;
}

}  // namespace
}  // namespace quorvel

extern "C" int32_t quorvel_expand(const uint8_t* args, size_t args_len, const uint8_t* item,
                                  size_t item_len, uint32_t span_count,
                                  QuorvelBuf* out) noexcept {
  if (out == nullptr) return QUORVEL_FAILED;
  *out = QuorvelBuf{nullptr, 0};
  try {
    return quorvel::expand_guarded(args, args_len, item, item_len, span_count, *out);
  } catch (const std::exception& e) {
    std::free(out->data);
    *out = QuorvelBuf{nullptr, 0};
    return quorvel::fail_with("quorvel: internal error: ", e.what(), *out);
  } catch (...) {
    std::free(out->data);
    *out = QuorvelBuf{nullptr, 0};
    return quorvel::fail_with("quorvel: internal error: unknown exception", "", *out);
  }
}

extern "C" void quorvel_free(QuorvelBuf buf) noexcept { std::free(buf.data); }
