// The native stack of the calling thread: where the current frame is and,
// where the platform tells it, how far down the stack may grow. The parser
// budgets its recursion from what is left, so that a thread with a small
// stack gets the nesting error instead of an overflow.
#pragma once

#include <cstdint>

#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#endif

namespace quorvel {

// The address of the calling function's frame; the stack grows down on every
// target the core supports. Inline so that it measures the caller's frame.
inline uintptr_t frame_address() {
#if defined(_MSC_VER) && !defined(__clang__)
  return reinterpret_cast<uintptr_t>(_AddressOfReturnAddress());
#else
  return reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
#endif
}

// The lowest address the calling thread's stack may reach, or 0 where the
// platform does not tell it (the caller then keeps a fixed bound). The query
// costs from about a microsecond (a thread's descriptor) to tens of
// microseconds (glibc's main thread reads /proc/self/maps), so callers ask
// only when a parse gets deep.
uintptr_t stack_lowest_address();

}  // namespace quorvel
