// peak_memory PROGRAM [ARG...]: runs PROGRAM on this process's standard
// streams, then writes "<peak resident KiB> <user µs> <system µs>" and a
// newline to descriptor 3 and ends as PROGRAM ended.
//
// A child's peak memory counts every page of the process that started it,
// so a large test or benchmark cannot measure a program directly; this
// small process stands between them. It keeps clear of the C++ library,
// whose pages would count too.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

// POSIX defines environ but no header need declare it; glibc does.
extern "C" char **environ;  // NOLINT(readability-redundant-declaration)

namespace {

// In long long: a 32-bit long holds only some 35 minutes of microseconds.
long long microseconds(const timeval &t) { return (t.tv_sec * 1000000LL) + t.tv_usec; }

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fputs("usage: peak_memory PROGRAM [ARG...]\n", stderr);
    return 2;
  }
  // The program gets this process's descriptors and signals, less the report's.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, 3);
  pid_t pid = -1;
  const int error = posix_spawn(&pid, argv[1], &actions, nullptr, argv + 1, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    std::fprintf(stderr, "peak_memory: %s: %s\n", argv[1], std::strerror(error));
    return 127;
  }
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::perror("peak_memory: wait4");
      return 2;
    }
  }
  // Linux and the BSDs count ru_maxrss in KiB, macOS in bytes.
#ifdef __APPLE__
  const long peak_kib = usage.ru_maxrss / 1024;
#else
  const long peak_kib = usage.ru_maxrss;
#endif
  dprintf(3, "%ld %lld %lld\n", peak_kib, microseconds(usage.ru_utime),
          microseconds(usage.ru_stime));
  if (WIFSIGNALED(status)) {
    std::signal(WTERMSIG(status), SIG_DFL);
    raise(WTERMSIG(status));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}
