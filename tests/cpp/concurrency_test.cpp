// The C entry is reentrant: many threads expanding at once get exactly the
// answers a single thread gets. scripts/sanitize.sh also runs this suite
// under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "devkit/lexer.h"
#include "ffi/c_entry.h"
#include "devkit/wire_write.h"
#include "ffi/wire.h"

namespace quorvel {
namespace {

// One attribute call as the shim sends it: argument and item buffers sharing
// one span table, the arguments' entries first.
struct Call {
  std::vector<uint8_t> args;
  std::vector<uint8_t> item;
  uint32_t span_count = 0;
};

// Lexes `text` and numbers its trees from `next` on, as the shim does;
// `next` moves past them.
std::vector<uint8_t> wire_of(const std::string& text, uint32_t& next) {
  Lexed lexed;
  LexError err;
  EXPECT_TRUE(lex(text, lexed, err)) << format_lex_error(err);
  next = wire::number_trees(lexed.tokens, next);
  return wire::encode(lexed.tokens);
}

Call make_call(const std::string& args, const std::string& item) {
  Call c;
  c.args = wire_of(args, c.span_count);
  c.item = wire_of(item, c.span_count);
  return c;
}

// The status byte followed by the answer's bytes.
std::string answer(const Call& c) {
  QuorvelBuf out{nullptr, 0};
  const int32_t status = quorvel_expand(c.args.data(), c.args.size(), c.item.data(), c.item.size(),
                                        c.span_count, &out);
  std::string bytes(1, static_cast<char>(status));
  if (out.data != nullptr) bytes.append(reinterpret_cast<const char*>(out.data), out.len);
  quorvel_free(out);
  return bytes;
}

const char* const kTrait = R"(
/// Storage with async access.
pub trait Store<K: Send + Sync + 'static>: Send + Sync {
    type Value: Clone + Send;
    async fn get(&self, key: &K) -> Option<Self::Value>;
    async fn put(&mut self, key: K, value: Self::Value) -> Result<(), String>;
    async fn get_or<'a>(&'a self, key: &'a K, fallback: &'a Self::Value) -> Self::Value {
        match self.get(key).await {
            Some(v) => v,
            None => fallback.clone(),
        }
    }
    fn name(&self) -> &str;
}
)";

const char* const kImpl = R"(
impl<K: Eq + std::hash::Hash + Send + Sync + 'static> Store<K> for Memory<K> {
    type Value = String;
    async fn get(&self, key: &K) -> Option<String> {
        let guard = self.map.lock().await;
        guard.get(key).cloned()
    }
    async fn put(&mut self, key: K, value: String) -> Result<(), String> {
        if value.is_empty() {
            return Err(format!("empty value for {}", self.name()));
        }
        self.map.get_mut().insert(key, value);
        Ok(())
    }
    async fn get_or<'a>(&'a self, key: &'a K, (a, b): (&'a str, u8)) -> String {
        let _ = b;
        self.get(key).await.unwrap_or_else(|| a.to_string())
    }
    fn name(&self) -> &str { "memory" }
}
)";

TEST(Concurrency, ManyThreadsGetTheSingleThreadAnswers) {
  const std::vector<Call> calls = {
      make_call("", kTrait),
      make_call("", kImpl),
      make_call("?Send", kImpl),
      make_call("Send", kTrait),          // an argument error
      make_call("", "struct NotATrait;"),  // an item error
  };
  std::vector<std::string> expected;
  for (const Call& c : calls) expected.push_back(answer(c));
  // The answers themselves are expansions: the trait and the impls come back
  // rewritten (`Pin` is in no input), the two errors as compile errors.
  for (size_t k = 0; k < 3; ++k) {
    ASSERT_EQ(expected[k][0], QUORVEL_OK) << k;
    EXPECT_NE(expected[k].find("Pin"), std::string::npos) << k;
  }
  for (size_t k = 3; k < calls.size(); ++k) {
    ASSERT_EQ(expected[k][0], QUORVEL_OK) << k;
    EXPECT_NE(expected[k].find("compile_error"), std::string::npos) << k;
  }

  constexpr int kThreads = 16;
  constexpr int kCallsPerThread = 200;
  std::atomic<int> mismatches{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      for (int i = 0; i < kCallsPerThread; ++i) {
        // Each thread walks the calls from its own starting point, so that
        // different calls run side by side.
        const size_t k = static_cast<size_t>(t + i) % calls.size();
        if (answer(calls[k]) != expected[k]) ++mismatches;
      }
    });
  }
  go = true;
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
}  // namespace quorvel
