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

uintptr_t stack_lowest_address() {
#if defined(_WIN32)
  uintptr_t low = 0;
  uintptr_t high = 0;
  GetCurrentThreadStackLimits(&low, &high);
  return low;
#elif defined(__APPLE__)
  // The address pthread reports is the top of the stack.
  const pthread_t self = pthread_self();
  const auto top = reinterpret_cast<uintptr_t>(pthread_get_stackaddr_np(self));
  const size_t size = pthread_get_stacksize_np(self);
  return size < top ? top - size : 0;
#elif defined(__linux__)
  // glibc and musl; for the main thread the size follows RLIMIT_STACK.
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
  void* low = nullptr;
  size_t size = 0;
  const int status = pthread_attr_getstack(&attr, &low, &size);
  pthread_attr_destroy(&attr);
  return status == 0 ? reinterpret_cast<uintptr_t>(low) : 0;
#else
  return 0;
#endif
}

}  // namespace quorvel
