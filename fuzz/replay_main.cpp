// Runs a fuzz target's entry function over saved inputs, without libFuzzer:
// the regression cases (every input that once broke an invariant) and the
// seed corpus. Each argument is a file or a directory searched recursively.
// A broken invariant aborts the process, which fails the test; otherwise the
// number of inputs replayed is printed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

namespace fs = std::filesystem;

bool read_bytes(const fs::path& path, std::vector<uint8_t>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// The files named by `arg`, in a stable order; README files describe a
// directory and are not inputs.
std::vector<fs::path> inputs_of(const std::string& arg) {
  std::vector<fs::path> out;
  std::error_code ec;
  if (!fs::is_directory(arg, ec)) {
    if (fs::exists(arg, ec)) out.push_back(arg);
    return out;
  }
  for (fs::recursive_directory_iterator it(arg, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec) && it->path().filename() != "README.md") out.push_back(it->path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  LLVMFuzzerTestOneInput(nullptr, 0);
  size_t replayed = 0;
  for (int i = 1; i < argc; ++i) {
    for (const fs::path& path : inputs_of(argv[i])) {
      std::vector<uint8_t> bytes;
      if (!read_bytes(path, bytes)) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return 2;
      }
      std::fprintf(stderr, "replaying %s\n", path.c_str());
      LLVMFuzzerTestOneInput(bytes.empty() ? nullptr : bytes.data(), bytes.size());
      ++replayed;
    }
  }
  std::printf("replayed %zu inputs\n", replayed);
  return 0;
}
