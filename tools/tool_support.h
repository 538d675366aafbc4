// Pieces shared by the command-line tools: reading files (bounded by the
// lexer's limit), lexing and parsing a whole file, and expanding an item.
// The tools parse under the macro's nesting limits (kItemNesting), so that
// a file parses exactly as far as its items would for the macro, and hold
// the trees they expand to the grammar (check_shape).
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "devkit/lexer.h"
#include "devkit/shape.h"
#include "devkit/token_text.h"
#include "ffi/entry.h"
#include "front/nesting.h"
#include "syntax/parser.h"
#include "syntax/printer.h"

namespace quorvel::tools {

// The longest source a tool reads: the lexer refuses a longer one.
constexpr size_t kMaxSourceBytes = span::kMaxIndex;

namespace read_detail {

inline std::string too_large(size_t limit) {
  return "source text too large to lex (more than " + std::to_string(limit) + " bytes)";
}

inline std::string cannot_read(int err) {
  return std::string("cannot read: ") + std::strerror(err);
}

#if !defined(_WIN32)

// Appends what `fd` holds, to its end, to `out`, failing as soon as `out`
// would pass `limit` bytes: an endless device or a huge file costs no more
// than the limit. A descriptor left non-blocking by another process is
// waited for.
inline bool read_bounded(int fd, std::string& out, size_t limit, std::string& error) {
  char buf[1 << 16];
  while (true) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, -1);
        continue;
      }
      error = cannot_read(errno);
      return false;
    }
    if (static_cast<size_t>(n) > limit - out.size()) {
      error = too_large(limit);
      return false;
    }
    out.append(buf, static_cast<size_t>(n));
  }
}

// Opens `path` for reading without waiting in open(): for a FIFO, open()
// waits until a process opens it for writing, which may never happen. A
// FIFO that no process has open for writing is refused (its first read,
// still without waiting, finds its end at once); one being written to is
// read to its end as usual, and what that first read found is kept in
// `out`. A regular file larger than `limit` is refused before it is read.
inline int open_input(const std::string& path, std::string& out, size_t limit,
                      std::string& error) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = cannot_read(errno);
    return -1;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    error = cannot_read(errno);
    close(fd);
    return -1;
  }
  if (S_ISREG(st.st_mode) && static_cast<uintmax_t>(st.st_size) > limit) {
    error = too_large(limit);
    close(fd);
    return -1;
  }
  if (S_ISREG(st.st_mode)) out.reserve(static_cast<size_t>(st.st_size));
  if (S_ISFIFO(st.st_mode)) {
    char buf[1 << 16];
    ssize_t n = -1;
    do {
      n = read(fd, buf, sizeof buf);
    } while (n < 0 && errno == EINTR);
    if (n == 0) {
      error = "cannot read: no process is writing to this FIFO";
      close(fd);
      return -1;
    }
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      error = cannot_read(errno);
      close(fd);
      return -1;
    }
    if (n > 0) out.append(buf, static_cast<size_t>(n));
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

#endif

}  // namespace read_detail

// Reads all of `path` ("-": standard input) into `out`, at most `limit`
// bytes. On failure `error` says why: "cannot read: " and the system's
// words ("No such file or directory", "Is a directory", ...: a directory
// opens on some systems and fails only when read, so every read is
// checked), or the limit.
inline bool read_input(const std::string& path, std::string& out, std::string& error,
                       size_t limit = kMaxSourceBytes) {
  out.clear();
#if !defined(_WIN32)
  if (path == "-") return read_detail::read_bounded(0, out, limit, error);
  const int fd = read_detail::open_input(path, out, limit, error);
  if (fd < 0) return false;
  if (out.size() > limit) {
    close(fd);
    error = read_detail::too_large(limit);
    return false;
  }
  const bool ok = read_detail::read_bounded(fd, out, limit, error);
  close(fd);
  return ok;
#else
  const bool is_stdin = path == "-";
  // Standard input opens in text mode, which drops the carriage returns of
  // CR LF and ends the input at a Ctrl-Z byte (which comments and literals
  // may hold): read its bytes as they are, like a file's.
  if (is_stdin) _setmode(_fileno(stdin), _O_BINARY);
  std::FILE* f = is_stdin ? stdin : std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    error = read_detail::cannot_read(errno);
    return false;
  }
  char buf[1 << 16];
  size_t n = 0;
  bool ok = true;
  while (ok && (n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    ok = n <= limit - out.size();
    if (ok) out.append(buf, n);
  }
  if (!ok) error = read_detail::too_large(limit);
  if (ok && std::ferror(f) != 0) {
    error = read_detail::cannot_read(errno);
    ok = false;
  }
  if (!is_stdin) std::fclose(f);
  return ok;
#endif
}

inline bool read_file(const std::string& path, std::string& out) {
  std::string error;
  return read_input(path, out, error);
}

// Makes standard output write its bytes as they are on Windows, where it
// opens in text mode and would turn every LF into CR LF: the tools print
// the same bytes on every system.
inline void binary_stdout() {
#if defined(_WIN32)
  std::fflush(stdout);
  _setmode(_fileno(stdout), _O_BINARY);
#endif
}

// A line of a file list: a path, or an edition and a path ("2018 src/lib.rs").
// Returns the path; `edition` is set when the line names one.
inline std::string split_edition(const std::string& line, int& edition) {
  const bool has_edition = line.size() > 5 && line[4] == ' ' &&
                           std::all_of(line.begin(), line.begin() + 4,
                                       [](char c) { return c >= '0' && c <= '9'; });
  if (!has_edition) return line;
  edition = std::stoi(line.substr(0, 4));
  return line.substr(5);
}

// A parsed source file and everything its tree points into.
struct SourceFile {
  std::string text;
  Lexed lexed;
  Arena arena;
  Node* root = nullptr;
  std::string error;  // why `root` is missing
};

inline std::unique_ptr<SourceFile> load_file(const std::string& path,
                                             const LexOptions& options = LexOptions{}) {
  auto f = std::make_unique<SourceFile>();
  std::string error;
  if (!read_input(path, f->text, error)) {
    f->error = error;
    return f;
  }
  LexError lex_error;
  if (!lex(f->text, f->lexed, lex_error, options)) {
    f->error = format_lex_error(lex_error);
    return f;
  }
  Parser parser(f->arena, f->lexed.tokens, kItemNesting);
  f->root = parser.parse_all([&] { return parser.parse_file(); });
  if (!f->root) f->error = to_string(parser.error().message);
  return f;
}

// A Verbatim node holding copies of `toks`.
inline Node* verbatim_of(Arena& arena, const TokenStream& toks) {
  Node* n = arena.make(NodeKind::Verbatim);
  const Tok* copies = arena.tokens(toks.data(), toks.size());
  arena.reserve(*n, toks.size());
  for (size_t i = 0; i < toks.size(); ++i) arena.push(*n, copies + i);
  return n;
}

// The macro's output for the tokens of an item (its attribute taken off)
// under `args`, with the tools' checks of the generated code: in the
// result's tokens, or handed to `sink` as it is printed. Generated texts go
// to `texts`.
inline AttributeOutput expand_item(Arena& texts, const TokenStream& item, const TokenStream& args,
                                   TokenSink* sink = nullptr) {
  const ExpandOptions options{true, check_shape_text};
  if (sink != nullptr) return expand_attribute(texts, args, item, options, *sink);
  return expand_attribute(texts, args, item, options);
}

}  // namespace quorvel::tools
