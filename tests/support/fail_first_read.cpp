// Preloaded into the game under test: its first read of standard input
// fails with EIO, as a flaky device's might, and every later read goes
// through. The failure creates the file that RPS_FAILED_READ_MARK names, so
// that a test can tell a game that saw it from one that never loaded this.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): the C library names them
extern "C" ssize_t read(int fd, void *buffer, size_t size) {
  using Read = ssize_t (*)(int, void *, size_t);
  static const auto next = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "read"));
  static std::atomic<bool> failed{false};
  if (fd == 0 && !failed.exchange(true)) {
    if (const char *mark = std::getenv("RPS_FAILED_READ_MARK")) {
      close(open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    }
    errno = EIO;
    return -1;
  }
  return next(fd, buffer, size);
}
