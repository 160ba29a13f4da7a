// peak_memory PROGRAM [ARG...]: runs PROGRAM on this process's standard
// streams, then writes "<peak resident KiB> <user µs> <system µs>" and a
// newline to descriptor 3 and ends as PROGRAM ended.
//
// A forked child's peak memory counts every page of the parent that forked
// it, so a large test or benchmark cannot measure a program directly; this
// small process stands between them.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

namespace {

long microseconds(const timeval &t) { return t.tv_sec * 1000000L + t.tv_usec; }

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fputs("usage: peak_memory PROGRAM [ARG...]\n", stderr);
    return 2;
  }
  fcntl(3, F_SETFD, FD_CLOEXEC);
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("peak_memory: fork");
    return 2;
  }
  if (pid == 0) {
    execv(argv[1], argv + 1);
    std::perror("peak_memory: exec");
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::perror("peak_memory: wait4");
      return 2;
    }
  }
  dprintf(3, "%ld %ld %ld\n", usage.ru_maxrss, microseconds(usage.ru_utime),
          microseconds(usage.ru_stime));
  if (WIFSIGNALED(status)) {
    std::signal(WTERMSIG(status), SIG_DFL);
    raise(WTERMSIG(status));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}
