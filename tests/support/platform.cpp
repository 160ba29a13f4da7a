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
  bool posix;  // a POSIX program; rps.exe is not
  bool crlf;   // writes each newline as CR LF
  bool ctrl_z_ends_input;
  // Why each Need is missing, in the order of the enum; nullptr where not.
  const char *missing[5];
};

constexpr const char *kWine = "needs a POSIX program under test";

const Platform kPlatforms[] = {
    {"posix", CLibrary::glibc, true, false, false, {}},
    {"windows", CLibrary::windows, false, true, true, {kWine, kWine, kWine, kWine}},
    {"wasi",
     CLibrary::musl,
     true,
     false,
     false,
     {"under Node's WASI a peak-memory figure measures Node",
      "Node ignores SIGPIPE, so a gone reader is a write error",
      "Node reopens a closed standard descriptor as /dev/null",
      "Node's WASI fails a read of a directory with EBADF",
      "Node 20's WASI crashes (SIGSEGV) once the module's memory has grown to some tens of MiB"}},
};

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

bool posix_target() { return platform().posix; }

bool number_read_in_bounded_memory() { return RPS_TARGET_LIBCXX == 0; }

const char *missing(Need need) {
  if (need == Need::own_peak_memory && RPS_TEST_EMULATED != 0) {
    return "under an emulator the peak memory is the emulator's";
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

int slowness() { return RPS_TEST_EMULATED != 0 ? 5 : 1; }

Draws::Draws(CLibrary library) : library_(library) {
  if (library_ == CLibrary::windows) {
    state_ = 1;
  } else if (library_ == CLibrary::glibc) {
    // glibc's default generator (TYPE_3): 31 words seeded with 1 by a
    // multiplicative generator, then 310 values thrown away.
    ring_[0] = 1;
    for (std::size_t i = 1; i < 31; ++i) {
      ring_[i] = static_cast<std::uint32_t>(16807 * std::uint64_t{ring_[i - 1]} % 2147483647);
    }
    for (std::size_t i = 31; i < 34; ++i) {
      ring_[i] = ring_[i - 31];
    }
    index_ = 34;
    for (int i = 0; i < 310; ++i) {
      next_rand();
    }
  }
}

std::uint32_t Draws::next_rand() {
  switch (library_) {
    case CLibrary::windows:
      // The Windows C runtime's linear congruential generator, first state 1.
      state_ = (state_ * 214013U + 2531011U) & 0xFFFFFFFFU;
      return static_cast<std::uint32_t>((state_ >> 16U) & 0x7FFFU);
    case CLibrary::musl:
      // musl's: a 64-bit linear congruential generator, first state 0.
      state_ = 6364136223846793005U * state_ + 1U;
      return static_cast<std::uint32_t>(state_ >> 33U);
    case CLibrary::glibc:
      break;
  }
  // Each word is the sum of those 31 and 3 places back; rand() drops its
  // lowest bit.
  const std::uint32_t word = ring_[(index_ - 31) % 34] + ring_[(index_ - 3) % 34];
  ring_[index_ % 34] = word;
  ++index_;
  return word >> 1U;
}

int Draws::next() { return static_cast<int>(next_rand() % 3); }

std::vector<int> computer_draws(int passes) {
  Draws draws;
  std::vector<int> choices;
  choices.reserve(static_cast<std::size_t>(passes));
  for (int i = 0; i < passes; ++i) {
    choices.push_back(draws.next());
  }
  return choices;
}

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
