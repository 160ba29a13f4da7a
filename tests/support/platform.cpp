#include "platform.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "launch.h"

namespace rps_test {
namespace {

// What the tests must know of one platform that the game is built for.
struct Platform {
  const char *target;  // as RPS_TEST_TARGET names it
  CLibrary library;
  bool crlf;  // writes each newline as CR LF
  bool ctrl_z_ends_input;
  // Why each Need is missing, in the order of the enum; nullptr where not.
  const char *missing[8];
};

constexpr const char *kWine = "needs a POSIX program under test";

const Platform kPlatforms[] = {
    {"posix", CLibrary::glibc, false, false, {}},
    {"windows", CLibrary::windows, true, true, {kWine, kWine, nullptr, kWine, kWine, kWine}},
    {"wasi",
     CLibrary::musl,
     false,
     false,
     {nullptr, "under Node's WASI a peak-memory figure measures Node", nullptr,
      "Node ignores SIGPIPE, so a gone reader is a write error",
      "Node reopens a closed standard descriptor as /dev/null",
      "Node's WASI fails a read of a directory with EBADF",
      "Node 20's WASI crashes (SIGSEGV) once the module's memory has grown to some tens of MiB"}},
};

// What the build says of the game under test, beyond its platform's row.
constexpr bool kEmulated = RPS_TEST_EMULATED != 0;
constexpr bool kLibcxx = RPS_TEST_LIBCXX != 0;
constexpr bool kSanitized = RPS_TEST_SANITIZED != 0;

const Platform &platform() {
  for (const Platform &p : kPlatforms) {
    if (std::strcmp(p.target, RPS_TEST_TARGET) == 0) {
      return p;
    }
  }
  return kPlatforms[0];  // CMake accepts only the targets above
}

// Whether descriptor `fd` (0 or 1), closed for a child, is still closed
// when the child's program runs. A library preloaded into every process,
// such as libfaketime, may open a file at start-up that takes it.
bool stays_closed(int fd) {
  rps_launch::Spawn spawn;
  spawn.argv = {"/bin/sh", "-c", fd == 0 ? "exec 9<&0" : "exec 9>&1"};
  const int null = rps_launch::open_for_child("/dev/null", O_WRONLY);
  spawn.fds = {rps_launch::kInherit, rps_launch::kInherit, null, rps_launch::kClosed};
  spawn.fds[static_cast<std::size_t>(fd)] = rps_launch::kClosed;
  const pid_t pid = rps_launch::start(spawn);
  close(null);
  const rps_launch::Ended ended =
      rps_launch::wait_until(pid, std::chrono::steady_clock::now() + std::chrono::seconds(10));
  return ended.timed_out || !WIFEXITED(ended.status) || WEXITSTATUS(ended.status) != 0;
}

}  // namespace

CLibrary c_library() { return platform().library; }

const char *missing(Need need) {
  if (need == Need::own_peak_memory && kEmulated) {
    return "under an emulator the peak memory is the emulator's";
  }
  if (need == Need::small_peak_memory && kSanitized) {
    return "the sanitizers keep shadow memory of their own, far above the game's";
  }
  if (need == Need::bounded_number_memory && kLibcxx) {
    return "this C++ library keeps every digit of a number in memory";
  }
  const char *why = platform().missing[static_cast<int>(need)];
  if (why == nullptr && need == Need::closed_descriptors) {
    static const bool closed = stays_closed(0) && stays_closed(1);
    if (!closed) {
      why =
          "a standard descriptor closed at start is open once a program runs here:"
          " a library preloaded into every process (libfaketime, say) took it";
    }
  }
  return why;
}

std::string error_text(int error) {
  // glibc and musl agree but for EIO; Windows' texts are never compared.
  switch (error) {
    case ENOSPC:
      return "No space left on device";
    case EBADF:
      return "Bad file descriptor";
    case EPIPE:
      return "Broken pipe";
    case EISDIR:
      return "Is a directory";
    case EFBIG:
      return "File too large";
    case EIO:
      return c_library() == CLibrary::musl ? "I/O error" : "Input/output error";
    default:
      return std::strerror(error);
  }
}

int slowness() { return kEmulated ? 5 : kSanitized ? 2 : 1; }

std::string as_written(const std::string &text) {
  if (!platform().crlf) {
    return text;
  }
  std::string written;
  for (const char c : text) {
    if (c == '\n') {
      written += '\r';
    }
    written += c;
  }
  return written;
}

std::string as_read(const std::string &input) {
  return platform().ctrl_z_ends_input ? input.substr(0, input.find('\x1a')) : input;
}

std::vector<std::string> command_for(const std::string &program) {
  std::vector<std::string> command = {RPS_TEST_RUNNER};
  command.push_back(program);
  return command;
}

}  // namespace rps_test
