// Formatting Rust text with rustfmt through its standard input and output.
//
// rustfmt given a file follows that file's `mod x;` and `#[path = "..."]`
// declarations and rewrites the files they name in place; given its standard
// input it reads and writes nothing else. So the tools never hand it a file.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;
#endif

namespace quorvel::tools {

enum class Formatted {
  Yes,       // `out` holds rustfmt's rendering
  Refused,   // rustfmt failed on the text (or died)
  Missing,   // no rustfmt to run
  TimedOut,  // rustfmt took longer than it was given, and was stopped
};

// A text in blocks, in order: a long text grows without being copied.
using TextBlocks = std::vector<std::string>;

struct FormatResult {
  Formatted status = Formatted::Refused;
  // For Refused: how it failed ("exit status 1"), and the start of what
  // rustfmt printed on its standard error (the config file it could not
  // parse, say), without trailing white space.
  std::string why;
  std::string said;
};

#if defined(_WIN32)

// No pipes to a child process here: the text stays as it is.
inline FormatResult rustfmt(const TextBlocks& /*text*/, std::string& /*out*/,
                            std::chrono::milliseconds /*timeout*/, std::mutex* = nullptr) {
  return FormatResult{Formatted::Missing, "", ""};
}

#else

namespace rustfmt_detail {

using Clock = std::chrono::steady_clock;

// The most of rustfmt's standard error kept for the message.
constexpr size_t kMaxErrorBytes = 4096;

// Both ends of a pipe, closed on exec: a child started for another thread
// meanwhile must not hold them open (a write end it kept would keep this
// child's input from ever ending).
inline bool cloexec_pipe(int fds[2]) {
  if (pipe(fds) != 0) return false;
  for (int i = 0; i < 2; ++i) fcntl(fds[i], F_SETFD, FD_CLOEXEC);
  return true;
}

inline void close_pipe(int fds[2]) {
  close(fds[0]);
  close(fds[1]);
}

// Starts `rustfmt --edition 2021` reading `in_fd` and writing `out_fd` and
// `err_fd`, in a process group of its own (rustfmt on the PATH is often a
// launcher that runs the real one as its child: stopping it stops both).
// Returns the spawn status (0, or an errno).
inline int spawn_rustfmt(int in_fd, int out_fd, int err_fd, pid_t& pid) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_fd, 0);
  posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  char arg0[] = "rustfmt";
  char arg1[] = "--edition";
  char arg2[] = "2021";
  char* argv[] = {arg0, arg1, arg2, nullptr};
  const int status = posix_spawnp(&pid, "rustfmt", &actions, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return status;
}

// Milliseconds left until `deadline` for poll (0 once it has passed).
inline int poll_timeout(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  if (left.count() <= 0) return 0;
  return left.count() > 60000 ? 60000 : static_cast<int>(left.count());
}

// Reads what `fd` has into `out` (at most `max` bytes kept); false once it
// is at its end or failed.
inline bool drain(int fd, std::string& out, size_t max) {
  char buf[1 << 16];
  const ssize_t n = read(fd, buf, sizeof buf);
  if (n > 0) {
    const size_t keep = out.size() < max ? std::min(max - out.size(), static_cast<size_t>(n)) : 0;
    out.append(buf, keep);
    return true;
  }
  return n < 0 && (errno == EAGAIN || errno == EINTR);
}

enum class Exchange { Done, Failed, TimedOut };

// Writes `text` to `to` and reads `from` and `err` to their ends, whichever
// is ready, so that neither side waits for the other; gives up at
// `deadline`. Closes the three descriptors.
inline Exchange exchange(const TextBlocks& text, int to, int from, int err, std::string& out,
                         std::string& errors, Clock::time_point deadline) {
  fcntl(to, F_SETFL, fcntl(to, F_GETFL) | O_NONBLOCK);
  size_t block = 0;  // the block being written, and how much of it is
  size_t written = 0;
  const auto skip_written = [&] {
    while (block < text.size() && written == text[block].size()) {
      ++block;
      written = 0;
    }
  };
  skip_written();
  bool writing = block < text.size();
  bool reading = true;
  bool reading_errors = true;
  Exchange result = Exchange::Done;
  if (!writing) close(to);
  while (reading || reading_errors) {
    pollfd fds[3] = {{reading ? from : -1, POLLIN, 0},
                     {reading_errors ? err : -1, POLLIN, 0},
                     {writing ? to : -1, POLLOUT, 0}};
    const int ready = poll(fds, 3, poll_timeout(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      result = Exchange::Failed;
      break;
    }
    if (ready == 0 && Clock::now() >= deadline) {
      result = Exchange::TimedOut;
      break;
    }
    if (writing && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
      const std::string& b = text[block];
      const ssize_t n = write(to, b.data() + written, b.size() - written);
      if (n > 0) written += static_cast<size_t>(n);
      if (n < 0 && errno != EAGAIN && errno != EINTR) {
        result = Exchange::Failed;  // EPIPE: rustfmt stopped reading
        block = text.size();
      }
      skip_written();
      if (block == text.size()) {
        close(to);
        writing = false;
      }
    }
    if (reading && (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
      reading = drain(from, out, out.max_size());
    }
    if (reading_errors && (fds[1].revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
      reading_errors = drain(err, errors, kMaxErrorBytes);
    }
  }
  if (writing) close(to);
  close(from);
  close(err);
  return result;
}

// Waits for `pid` until `deadline`; false when it is still running then.
inline bool wait_until(pid_t pid, int& status, Clock::time_point deadline) {
  while (true) {
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return true;
    if (r < 0 && errno != EINTR) return true;  // not ours to wait for any more
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Stops rustfmt and whatever it started, and reaps it.
inline void stop(pid_t pid) {
  kill(-pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// Why rustfmt failed: "exit status N" or "killed by signal N", and the
// start of its standard error.
inline FormatResult refusal(int wait_status, const std::string& errors) {
  FormatResult r{Formatted::Refused, "", ""};
  r.why = WIFEXITED(wait_status) ? "exit status " + std::to_string(WEXITSTATUS(wait_status))
                                 : "killed by signal " + std::to_string(WTERMSIG(wait_status));
  const size_t end = errors.find_last_not_of(" \t\r\n");
  if (end != std::string::npos) r.said = errors.substr(0, end + 1);
  if (errors.size() >= kMaxErrorBytes) r.said += "\n[...]";
  return r;
}

}  // namespace rustfmt_detail

// rustfmt's rendering of `text` (edition 2021) in `out`, given `timeout`
// to finish. Callers on several threads share one `spawn_lock`, so that no
// child inherits the pipes of another that is being set up.
inline FormatResult rustfmt(const TextBlocks& text, std::string& out,
                            std::chrono::milliseconds timeout, std::mutex* spawn_lock) {
  using namespace rustfmt_detail;
  const Clock::time_point deadline = Clock::now() + timeout;
  int in[2];
  int result[2];
  int err[2];
  pid_t pid = 0;
  int status = 0;
  {
    std::unique_lock<std::mutex> lock;
    if (spawn_lock != nullptr) lock = std::unique_lock<std::mutex>(*spawn_lock);
    if (!cloexec_pipe(in)) return FormatResult{Formatted::Refused, "no pipe to rustfmt", ""};
    if (!cloexec_pipe(result)) {
      close_pipe(in);
      return FormatResult{Formatted::Refused, "no pipe to rustfmt", ""};
    }
    if (!cloexec_pipe(err)) {
      close_pipe(in);
      close_pipe(result);
      return FormatResult{Formatted::Refused, "no pipe to rustfmt", ""};
    }
    status = spawn_rustfmt(in[0], result[1], err[1], pid);
    close(in[0]);
    close(result[1]);
    close(err[1]);
  }
  if (status != 0) {
    close(in[1]);
    close(result[0]);
    close(err[0]);
    if (status == ENOENT) return FormatResult{Formatted::Missing, "", ""};
    return FormatResult{Formatted::Refused, std::string("cannot start: ") + std::strerror(status),
                        ""};
  }
  out.clear();
  std::string errors;
  const Exchange exchanged = exchange(text, in[1], result[0], err[0], out, errors, deadline);
  int wait_status = 0;
  if (exchanged == Exchange::TimedOut || !wait_until(pid, wait_status, deadline)) {
    stop(pid);
    return FormatResult{Formatted::TimedOut, "", ""};
  }
  if (WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 127) {
    return FormatResult{Formatted::Missing, "", ""};
  }
  const bool succeeded = WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0;
  if (succeeded && exchanged == Exchange::Done) return FormatResult{Formatted::Yes, "", ""};
  if (succeeded) return FormatResult{Formatted::Refused, "its pipes failed", ""};
  return refusal(wait_status, errors);
}

#endif

}  // namespace quorvel::tools
