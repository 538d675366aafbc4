// Runs test code on stacks of a chosen size: on a thread of its own, whose
// whole stack is that size, and on a stack the thread switches to. POSIX
// threads and contexts on Linux and macOS, Windows threads and fibers on
// Windows.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <pthread.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>
#endif

#include "syntax/parser.h"

namespace quorvel::testing {

// The size of the stacks below for `bytes`: times the parser's scale for
// sanitizer and unoptimised builds, whose frames are larger.
inline size_t scaled_stack(size_t bytes) { return bytes * Parser::stack_scale(); }

#if defined(_WIN32)

// The reservation holding `address` as the memory manager tells it, from
// its base up to the end of its last region: on a thread's stack, the stack
// the thread really has (Wine gives every thread at least 1 MB).
inline std::pair<uintptr_t, uintptr_t> reservation_of(const void* address) {
  MEMORY_BASIC_INFORMATION info;
  if (VirtualQuery(address, &info, sizeof info) == 0) return {0, 0};
  const auto base = reinterpret_cast<uintptr_t>(info.AllocationBase);
  uintptr_t end = base;
  while (VirtualQuery(reinterpret_cast<const void*>(end), &info, sizeof info) != 0 &&
         reinterpret_cast<uintptr_t>(info.AllocationBase) == base) {
    end += info.RegionSize;
  }
  return {base, end};
}

inline DWORD WINAPI run_function(void* arg) {
  (*static_cast<const std::function<void()>*>(arg))();
  return 0;
}

// Runs `f` on a thread whose stack reservation is `bytes` (scaled): the
// system rounds it up to its allocation granularity (64 KB), and an overflow
// kills the test binary.
inline void run_on_stack(size_t bytes, const std::function<void()>& f) {
  HANDLE thread = CreateThread(nullptr, scaled_stack(bytes), run_function,
                               const_cast<std::function<void()>*>(&f),
                               STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  ASSERT_NE(thread, nullptr);
  ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  CloseHandle(thread);
}

// Runs `f` on a fiber whose stack reservation is `bytes` (scaled), as a
// compiler growing its stack on Windows does. Unlike a stack switched to on
// POSIX systems, the system knows it: the thread's reported stack is the
// fiber's while it runs.
inline void run_on_switched_stack(size_t bytes, const std::function<void()>& f) {
  struct Start {
    const std::function<void()>* f;
    void* caller;
  };
  // The test threads are no fibers: this one becomes one for the switch.
  void* caller = ConvertThreadToFiber(nullptr);
  ASSERT_NE(caller, nullptr);
  Start start{&f, caller};
  auto entry = [](void* arg) {
    const Start& s = *static_cast<const Start*>(arg);
    (*s.f)();
    SwitchToFiber(s.caller);
  };
  void* fiber = CreateFiberEx(0, scaled_stack(bytes), 0, entry, &start);
  ASSERT_NE(fiber, nullptr);
  SwitchToFiber(fiber);
  DeleteFiber(fiber);
  ConvertFiberToThread();
}

#else

// Runs `f` on a thread whose whole stack is `bytes` (scaled). The stack is
// mapped here, with a guard page below it, so that the thread gets exactly
// that size (glibc would hand out a larger cached stack) and an overflow
// kills the test binary.
inline void run_on_stack(size_t bytes, const std::function<void()>& f) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t size = (scaled_stack(bytes) + page - 1) / page * page;
  void* map =
      mmap(nullptr, size + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(map, MAP_FAILED);
  ASSERT_EQ(mprotect(map, page, PROT_NONE), 0);
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstack(&attr, static_cast<char*>(map) + page, size), 0);
  pthread_t thread;
  auto entry = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, entry, const_cast<std::function<void()>*>(&f)), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  munmap(map, size + page);
}

// Runs `f` on a stack of `bytes` (scaled) that the thread switched to, as a
// compiler growing its stack in heap segments does: the platform still
// reports the thread's own stack, which the frame lies outside.
inline void run_on_switched_stack(size_t bytes, const std::function<void()>& f) {
  const size_t size = scaled_stack(bytes);
  std::vector<char> stack(size);
  static thread_local const std::function<void()>* pending = nullptr;
  pending = &f;
  ucontext_t caller;
  ucontext_t callee;
  ASSERT_EQ(getcontext(&callee), 0);
  callee.uc_stack.ss_sp = stack.data();
  callee.uc_stack.ss_size = size;
  callee.uc_link = &caller;
  makecontext(&callee, [] { (*pending)(); }, 0);
  ASSERT_EQ(swapcontext(&caller, &callee), 0);
}

#endif

// The size of the stack a thread made by run_on_stack(bytes) really gets:
// the size asked for, or on Windows what the memory manager reserved.
inline size_t stack_given(size_t bytes) {
#if defined(_WIN32)
  size_t size = 0;
  run_on_stack(bytes, [&] {
    int local = 0;
    const auto [low, high] = reservation_of(&local);
    size = high - low;
  });
  return size;
#else
  return scaled_stack(bytes);
#endif
}

// Whether a stack switched to is one the platform reports as the thread's
// own while it runs (fibers on Windows).
constexpr bool kSwitchedStacksAreReported =
#if defined(_WIN32)
    true;
#else
    false;
#endif

}  // namespace quorvel::testing
