// The one C entry of the core, called by the Rust shim once per attribute
// invocation. Nothing is kept between calls and no exception leaves it, so
// it is safe to call from any thread, any number of times.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// A buffer owned by the core; release it with `quorvel_free`.
struct QuorvelBuf {
  uint8_t* data;
  size_t len;
};

// Status of `quorvel_expand`.
enum : int32_t {
  QUORVEL_OK = 0,      // `out` holds the output token buffer (wire format)
  QUORVEL_FAILED = 1,  // `out` holds a UTF-8 message saying what went wrong
};

// Expands one attribute call. `args` and `item` are input buffers in the wire
// format (ffi/wire.h) sharing one span table of `span_count` entries; a null
// pointer is accepted with length 0. On return `*out` is set (it may be empty
// when even the message could not be allocated). With a null `out` nothing is
// written and the status is QUORVEL_FAILED.
int32_t quorvel_expand(const uint8_t* args, size_t args_len, const uint8_t* item,
                       size_t item_len, uint32_t span_count, QuorvelBuf* out) noexcept;

// Frees a buffer returned by `quorvel_expand`; an empty buffer is fine.
void quorvel_free(QuorvelBuf buf) noexcept;
}
