// Formatting Rust text with rustfmt through its standard input and output.
//
// rustfmt given a file follows that file's `mod x;` and `#[path = "..."]`
// declarations and rewrites the files they name in place; given its standard
// input it reads and writes nothing else. So the tools never hand it a file.
#pragma once

#include <mutex>
#include <string>

#if !defined(_WIN32)
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;
#endif

namespace quorvel::tools {

enum class Formatted {
  Yes,      // `out` holds rustfmt's rendering
  Refused,  // rustfmt failed on the text (or died)
  Missing,  // no rustfmt to run
};

#if defined(_WIN32)

// No pipes to a child process here: the text stays as it is.
inline Formatted rustfmt(const std::string& /*text*/, std::string& /*out*/, std::mutex* = nullptr) {
  return Formatted::Missing;
}

#else

namespace rustfmt_detail {

// Both ends of a pipe, closed on exec: a child started for another thread
// meanwhile must not hold them open (a write end it kept would keep this
// child's input from ever ending).
inline bool cloexec_pipe(int fds[2]) {
  if (pipe(fds) != 0) return false;
  for (int i = 0; i < 2; ++i) fcntl(fds[i], F_SETFD, FD_CLOEXEC);
  return true;
}

// Starts `rustfmt --edition 2021` reading `in_fd` and writing `out_fd`,
// standard error discarded. Returns the spawn status (0, or an errno).
inline int spawn_rustfmt(int in_fd, int out_fd, pid_t& pid) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_fd, 0);
  posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  char arg0[] = "rustfmt";
  char arg1[] = "--edition";
  char arg2[] = "2021";
  char* argv[] = {arg0, arg1, arg2, nullptr};
  const int status = posix_spawnp(&pid, "rustfmt", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  return status;
}

// Writes `text` to `to` and reads `from` to its end, whichever is ready, so
// that neither side waits for the other. False on a read or write error.
inline bool exchange(const std::string& text, int to, int from, std::string& out) {
  fcntl(to, F_SETFL, fcntl(to, F_GETFL) | O_NONBLOCK);
  size_t written = 0;
  bool writing = true;
  bool ok = true;
  if (text.empty()) {
    close(to);
    writing = false;
  }
  char buf[1 << 16];
  while (true) {
    pollfd fds[2] = {{from, POLLIN, 0}, {writing ? to : -1, POLLOUT, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    if (writing && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
      const ssize_t n = write(to, text.data() + written, text.size() - written);
      if (n > 0) written += static_cast<size_t>(n);
      if (n < 0 && errno != EAGAIN && errno != EINTR) {
        ok = false;  // EPIPE: rustfmt stopped reading
        written = text.size();
      }
      if (written == text.size()) {
        close(to);
        writing = false;
      }
    }
    if ((fds[0].revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
      const ssize_t n = read(from, buf, sizeof buf);
      if (n > 0) {
        out.append(buf, static_cast<size_t>(n));
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        break;  // the end of rustfmt's output
      }
    }
  }
  if (writing) close(to);
  close(from);
  return ok;
}

}  // namespace rustfmt_detail

// rustfmt's rendering of `text` (edition 2021) in `out`. Callers on several
// threads share one `spawn_lock`, so that no child inherits the pipes of
// another that is being set up.
inline Formatted rustfmt(const std::string& text, std::string& out, std::mutex* spawn_lock) {
  using namespace rustfmt_detail;
  int in[2];
  int result[2];
  pid_t pid = 0;
  int status = 0;
  {
    std::unique_lock<std::mutex> lock;
    if (spawn_lock != nullptr) lock = std::unique_lock<std::mutex>(*spawn_lock);
    if (!cloexec_pipe(in)) return Formatted::Refused;
    if (!cloexec_pipe(result)) {
      close(in[0]);
      close(in[1]);
      return Formatted::Refused;
    }
    status = spawn_rustfmt(in[0], result[1], pid);
    close(in[0]);
    close(result[1]);
  }
  if (status != 0) {
    close(in[1]);
    close(result[0]);
    return status == ENOENT ? Formatted::Missing : Formatted::Refused;
  }
  out.clear();
  const bool exchanged = exchange(text, in[1], result[0], out);
  int wait_status = 0;
  while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 127) return Formatted::Missing;
  const bool succeeded = WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0;
  return exchanged && succeeded ? Formatted::Yes : Formatted::Refused;
}

#endif

}  // namespace quorvel::tools
