// The native stack of the calling thread: where the current frame is and,
// where the platform tells it, how far down the stack may grow. The parser
// budgets its recursion from what is left, so that whatever nesting the
// thread's stack holds parses, and deeper nesting gets the nesting error
// instead of an overflow.
#pragma once

#include <cstddef>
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

// The calling thread's stack as the platform reports it: from `low`, the
// lowest address it may reach, up to `high`. Both 0 where the platform does
// not tell. The query costs from about a microsecond (a thread's descriptor)
// to tens of microseconds (glibc's main thread reads /proc/self/maps), so
// callers ask only when a parse gets deep.
struct StackBounds {
  uintptr_t low = 0;
  uintptr_t high = 0;
};
StackBounds stack_bounds();

// The stack below `frame` down to `bounds.low`, or 0 (not known) when the
// bounds are unknown or `frame` lies outside them: code that runs on a stack
// of its own which the thread switched to (a compiler growing its stack in
// heap segments does) must not be measured against the thread's stack.
size_t stack_left_below(uintptr_t frame, const StackBounds& bounds);

}  // namespace quorvel
