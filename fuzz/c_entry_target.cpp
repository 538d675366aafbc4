// Fuzz target: the C entry `quorvel_expand` on arbitrary wire buffers, split
// into argument and item buffers with a span table size taken from the input
// (see `entry_input` in fuzz_support.h).
//
// Invariants: the status is OK or FAILED; an OK answer is a buffer the shim
// accepts, whose spans lie inside the table; a FAILED answer is a message
// (malformed input is refused, never read out of bounds), and never an
// internal error of the macro.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ffi/c_entry.h"
#include "fuzz_support.h"

namespace quorvel::fuzz {
namespace {

constexpr const char* kTarget = "c_entry";

// One call; the buffers are copied so that ASan sees reads past their ends.
void call(const std::vector<uint8_t>& args, const std::vector<uint8_t>& item,
          uint32_t span_count) {
  QuorvelBuf out{nullptr, 0};
  const int32_t status = quorvel_expand(args.empty() ? nullptr : args.data(), args.size(),
                                        item.empty() ? nullptr : item.data(), item.size(),
                                        span_count, &out);
  if (status == QUORVEL_OK) {
    std::string why = check_answer(out.data, out.len, args, item, span_count);
    if (!why.empty()) fuzz_fail(kTarget, "the shim would refuse the output: " + why);
  } else if (status == QUORVEL_FAILED) {
    std::string_view message(reinterpret_cast<const char*>(out.data), out.len);
    if (message.rfind("quorvel: ", 0) != 0) fuzz_fail(kTarget, "failure without a message");
    if (message.find("internal error") != std::string_view::npos) {
      fuzz_fail(kTarget, std::string(message));
    }
  } else {
    fuzz_fail(kTarget, "unknown status " + std::to_string(status));
  }
  quorvel_free(out);
}

void run(const uint8_t* data, size_t size) {
  if (size < 8) {
    call({}, std::vector<uint8_t>(data, data + size), static_cast<uint32_t>(size));
    return;
  }
  const uint32_t span_count = read_u32(data, 0);
  const size_t rest = size - 8;
  const size_t args_len = std::min<size_t>(read_u32(data, 4), rest);
  const uint8_t* args = data + 8;
  call(std::vector<uint8_t>(args, args + args_len),
       std::vector<uint8_t>(args + args_len, data + size), span_count);
}

}  // namespace
}  // namespace quorvel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quorvel::fuzz::run(data, size);
  return 0;
}
