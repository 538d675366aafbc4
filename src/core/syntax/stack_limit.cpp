#include "syntax/stack_limit.h"

#if defined(_WIN32)
// Declared here rather than through <windows.h>: the core is compiled as a
// few unity translation units, and that header's macros (`min`, `max`,
// `small`, ...) would reach every source after this one. Available since
// Windows 8; Rust's Windows targets need Windows 10.
extern "C" __declspec(dllimport) void __stdcall GetCurrentThreadStackLimits(uintptr_t* low,
                                                                           uintptr_t* high);
#elif defined(__APPLE__) || defined(__linux__)
#include <pthread.h>
#endif

namespace quorvel {

StackBounds stack_bounds() {
#if defined(_WIN32)
  // The whole reservation, of which only the committed part is mapped; the
  // system commits more as the stack grows, down to its guard page.
  uintptr_t low = 0;
  uintptr_t high = 0;
  GetCurrentThreadStackLimits(&low, &high);
  return StackBounds{low, high};
#elif defined(__APPLE__)
  // The address pthread reports is the top of the stack.
  const pthread_t self = pthread_self();
  const auto top = reinterpret_cast<uintptr_t>(pthread_get_stackaddr_np(self));
  const size_t size = pthread_get_stacksize_np(self);
  return size < top ? StackBounds{top - size, top} : StackBounds{};
#elif defined(__linux__)
  // glibc and musl; for the main thread the size follows RLIMIT_STACK.
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return StackBounds{};
  void* low = nullptr;
  size_t size = 0;
  const int status = pthread_attr_getstack(&attr, &low, &size);
  pthread_attr_destroy(&attr);
  if (status != 0) return StackBounds{};
  const auto bottom = reinterpret_cast<uintptr_t>(low);
  return StackBounds{bottom, bottom + size};
#else
  return StackBounds{};
#endif
}

size_t stack_left_below(uintptr_t frame, const StackBounds& bounds) {
  if (bounds.low == 0 || bounds.low >= frame || frame > bounds.high) return 0;
  return frame - bounds.low;
}

}  // namespace quorvel
