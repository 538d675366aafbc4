// The stack bounds the platform reports (GetCurrentThreadStackLimits on
// Windows, pthread elsewhere), which the parser's nesting bound follows:
// they must hold the current frame and measure the stack the thread really
// has, on the main thread, on a thread of a chosen stack size and on a stack
// the thread switched to.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "stack_support.h"
#include "syntax/stack_limit.h"

namespace quorvel::testing {
namespace {

// What one stack reports, taken on that stack.
struct Seen {
  StackBounds bounds;
  uintptr_t frame = 0;
  size_t left = 0;
};

Seen look_at_stack() {
  Seen s;
  s.frame = frame_address();
  s.bounds = stack_bounds();
  s.left = stack_left_below(s.frame, s.bounds);
  return s;
}

// The bounds hold the frame, and what is left below it is part of them.
void expect_holds_frame(const Seen& s, const char* where) {
  EXPECT_NE(s.bounds.low, 0u) << where;
  EXPECT_LT(s.bounds.low, s.frame) << where;
  EXPECT_LE(s.frame, s.bounds.high) << where;
  EXPECT_GT(s.left, 0u) << where;
  EXPECT_EQ(s.left, s.frame - s.bounds.low) << where;
}

constexpr size_t kKilobyte = 1024;

TEST(StackBounds, HoldTheMainThreadsFrame) {
  const Seen s = look_at_stack();
  expect_holds_frame(s, "main thread");
#if defined(_WIN32)
  const auto [low, high] = reservation_of(reinterpret_cast<const void*>(s.frame));
  EXPECT_EQ(s.bounds.low, low);
  EXPECT_EQ(s.bounds.high, high);
#endif
}

// A thread's bounds are its whole stack: the size asked for, give or take
// a guard page, or on Windows exactly the reservation the memory manager
// made for it (which Wine makes at least 1 MB).
TEST(StackBounds, MeasureAThreadsWholeStack) {
  for (const size_t bytes : {384 * kKilobyte, 1024 * kKilobyte, 8192 * kKilobyte}) {
    Seen s;
    run_on_stack(bytes, [&] { s = look_at_stack(); });
    expect_holds_frame(s, "thread");
    const size_t size = s.bounds.high - s.bounds.low;
#if defined(_WIN32)
    const auto [low, high] = reservation_of(reinterpret_cast<const void*>(s.frame));
    EXPECT_EQ(s.bounds.low, low) << bytes;
    EXPECT_EQ(s.bounds.high, high) << bytes;
    EXPECT_GE(size, scaled_stack(bytes)) << bytes;
#else
    EXPECT_GE(size + 64 * kKilobyte, scaled_stack(bytes)) << bytes;
    EXPECT_LE(size, scaled_stack(bytes) + 64 * kKilobyte) << bytes;
#endif
    // The frame is near the top: almost all of the stack is left.
    EXPECT_GT(s.left, size - 64 * kKilobyte) << bytes;
  }
}

// On a stack the thread switched to, the bounds are the switched-to stack's
// where the platform reports it (fibers on Windows); elsewhere the frame
// lies outside the thread's bounds and nothing is known to be left.
TEST(StackBounds, OnAStackTheThreadSwitchedTo) {
  // The sanitizers do not follow a switch of stacks.
  if (Parser::stack_scale() == 4) GTEST_SKIP() << "no switched stacks under sanitizers";
  const size_t bytes = 1024 * kKilobyte;
  Seen s;
  run_on_switched_stack(bytes, [&] { s = look_at_stack(); });
  if (kSwitchedStacksAreReported) {
    expect_holds_frame(s, "fiber");
    EXPECT_GE(s.bounds.high - s.bounds.low, scaled_stack(bytes));
  } else {
    EXPECT_EQ(s.left, 0u);
  }
}

}  // namespace
}  // namespace quorvel::testing
