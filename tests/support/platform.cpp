#include "platform.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

#include "launch.h"
#include "run.h"

namespace rps_test {
namespace {

// What the tests must know of one platform that the game is built for.
struct Platform {
  const char *name;       // as RPS_TEST_PLATFORM names it
  const char *c_library;  // a row of the C library table
  // The words before the game's path; a word without a slash is looked up
  // on the PATH.
  std::vector<std::string> (*runner)();
  // What the runner is called in a message, and whether it is known to
  // fail now and then to start the game, so that a start may be retried.
  const char *runner_name;
  bool start_flakes;
  bool crlf;  // writes each newline as CR LF
  bool ctrl_z_ends_input;
  int slowness;  // how many times longer than a native run it may take
  std::vector<std::pair<Need, const char *>> missing;
};

std::vector<std::string> none() { return {}; }

// Wine's loader, as tools/with-wine.sh finds it where the installed Wine
// put it (Debian's puts it nowhere on the PATH). Fails the run without it.
std::vector<std::string> wine() {
  const char *loader = std::getenv("RPS_WINE");
  if (loader == nullptr || *loader == '\0') {
    std::fprintf(stderr,
                 "RPS_WINE names Wine's loader: run rps.exe's tests through tools/with-wine.sh\n");
    std::exit(2);
  }
  return {loader};
}

std::vector<std::string> node() { return {"node", "--no-warnings", RPS_RUN_WASI}; }

// RPS_ARCH's row of cmake/architectures: its GNU triplet and qemu-user's
// name for its CPU. Fails the run, naming the rows, when there is none.
std::pair<std::string, std::string> architecture() {
  const char *arch = std::getenv("RPS_ARCH");
  std::ifstream table(RPS_ARCHITECTURES);
  std::string line;
  std::string known;
  while (std::getline(table, line)) {
    std::istringstream row(line);
    std::string name;
    std::string triplet;
    std::string cpu;
    if (line.empty() || line[0] == '#' || !(row >> name >> triplet >> cpu)) {
      continue;
    }
    if (arch != nullptr && name == arch) {
      return {triplet, cpu};
    }
    known += " " + name;
  }
  std::fprintf(stderr, "RPS_ARCH names the game's architecture, one of%s; not \"%s\"\n",
               known.c_str(), arch != nullptr ? arch : "");
  std::exit(2);
}

// The game finds its architecture's C and C++ libraries in the cross
// toolchain's folder, as qemu-user's -L makes it.
std::vector<std::string> qemu() {
  const auto [triplet, cpu] = architecture();
  return {"qemu-" + cpu, "-L", "/usr/" + triplet};
}

// A static game, with no libraries of its architecture's to be found.
std::vector<std::string> qemu_alone() { return {"qemu-" + architecture().second}; }

constexpr const char *kWine = "rps.exe under Wine is no POSIX program";
constexpr const char *kEmulatedMemory = "under an emulator the peak memory is the emulator's";
constexpr const char *kLibcxxDigits = "libc++ keeps every digit of a number in memory";

// Made on first use, which may come during another file's static
// initialisation.
const std::vector<Platform> &platforms() {
  static const std::vector<Platform> rows = {
      {"native", "glibc", none, nullptr, false, false, false, 1, {}},
      {"libcxx",
       "glibc",
       none,
       nullptr,
       false,
       false,
       false,
       1,
       {{Need::bounded_number_memory, kLibcxxDigits}}},
      // Wine, starting a program while other programs start and end in its
      // session, now and then ends it with status 1 before it runs.
      {"windows",
       "windows",
       wine,
       "Wine",
       true,
       true,
       true,
       1,
       {{Need::posix_program, kWine},
        {Need::own_peak_memory, kWine},
        {Need::default_sigpipe, kWine},
        {Need::closed_descriptors, kWine},
        {Need::directory_read, kWine}}},
      {"wasi",
       "musl",
       node,
       "Node",
       false,
       false,
       false,
       1,
       {{Need::own_peak_memory, "under Node's WASI a peak-memory figure measures Node"},
        {Need::default_sigpipe, "Node ignores SIGPIPE, so a gone reader is a write error"},
        {Need::closed_descriptors, "Node reopens a closed standard descriptor as /dev/null"},
        {Need::directory_read, "Node's WASI fails a read of a directory with EBADF"},
        {Need::bounded_number_memory, kLibcxxDigits}}},
      {"qemu",
       "glibc",
       qemu,
       "qemu",
       false,
       false,
       false,
       5,
       {{Need::own_peak_memory, kEmulatedMemory}}},
      {"qemu-static",
       "glibc",
       qemu_alone,
       "qemu",
       false,
       false,
       false,
       5,
       {{Need::own_peak_memory, kEmulatedMemory}}},
  };
  return rows;
}

// RPS_TEST_PROGRAM, when it names another game than the one built here.
const char *other_program() {
  const char *program = std::getenv("RPS_TEST_PROGRAM");
  return program != nullptr && *program != '\0' ? program : nullptr;
}

// Whether the game under test runs under the sanitizers: the one built
// with the tests carries the build's; another game is a release build.
bool sanitized() { return RPS_TEST_SANITIZED != 0 && other_program() == nullptr; }

// RPS_TEST_PLATFORM's row. Fails the run, naming the rows, when there is none.
const Platform &platform() {
  const char *name = std::getenv("RPS_TEST_PLATFORM");
  if (name == nullptr || *name == '\0') {
    name = "native";
  }
  std::string known;
  for (const Platform &p : platforms()) {
    if (std::strcmp(p.name, name) == 0) {
      return p;
    }
    known += std::string(" ") + p.name;
  }
  std::fprintf(stderr, "RPS_TEST_PLATFORM is one of%s; not \"%s\"\n", known.c_str(), name);
  std::exit(2);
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

// The major version of the Node on the PATH, which runs the WebAssembly
// game, as `node --version` says it ("v24.15.0"); 0 when it says nothing.
int node_major_version() {
  const std::array<int, 2> out = rps_launch::open_pipe();
  rps_launch::Spawn spawn;
  spawn.argv = {"node", "--version"};
  const int null = rps_launch::open_for_child("/dev/null", O_RDONLY);
  spawn.fds = {null, out[1], rps_launch::kInherit, rps_launch::kClosed};
  const pid_t pid = rps_launch::start(spawn);
  close(null);
  close(out[1]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10) * slowness();
  std::string version;
  rps_launch::read_until(out[0], version, deadline);
  close(out[0]);
  rps_launch::wait_until(pid, deadline);
  return version.rfind('v', 0) == 0
             ? static_cast<int>(std::strtol(version.c_str() + 1, nullptr, 10))
             : 0;
}

// The Node whose WASI is known to let the module's memory grow by tens of
// MiB, the one that make web pins. A machine's own Node, which runs the
// tests on other CPUs or in a ctest run by hand, may be older.
constexpr int kNodeWithLargeMemory = 24;

// Why the game's memory may not grow by tens of MiB under its runner, or
// nothing when it may: a Node older than that one may crash, as Node 20 does.
std::string large_memory_crashes() {
  if (platform().runner != node) {
    return "";
  }
  const int major = node_major_version();
  if (major == 0 || major >= kNodeWithLargeMemory) {
    return "";
  }
  return "the Node here is version " + std::to_string(major) + ", older than " +
         std::to_string(kNodeWithLargeMemory) +
         ": Node 20's WASI crashes (SIGSEGV) once the module's memory has grown by tens of"
         " MiB, and Node 24's does not";
}

}  // namespace

const CLibrary &c_library() {
  const char *name = platform().c_library;
  if (const CLibrary *library = find_c_library(name)) {
    return *library;
  }
  std::fprintf(stderr, "platform %s names no C library of the table: %s\n", platform().name, name);
  std::exit(2);
}

std::optional<std::string> missing(Need need) {
  for (const auto &[what, why] : platform().missing) {
    if (what == need) {
      return why;
    }
  }
  if (need == Need::small_peak_memory && sanitized()) {
    return "the sanitizers keep shadow memory of their own, far above the game's";
  }
  if (need == Need::preloaded_read) {
    static const bool replaced = [] {
      RunOptions options;
      options.fail_first_read = true;
      return run_program("", options).first_read_failed;
    }();
    if (!replaced) {
      return "a library preloaded into the game does not replace its read(): it is linked"
             " statically, runs under an emulator, or reads through stdio";
    }
  }
  if (need == Need::terminal) {
    static const std::string why = [] {
      try {
        for (const int fd : rps_launch::open_terminal()) {
          close(fd);
        }
        return std::string();
      } catch (const std::system_error &error) {
        return std::string("no pseudo-terminal here (") + error.what() + "): mount /dev/pts";
      }
    }();
    if (!why.empty()) {
      return why;
    }
  }
  if (need == Need::large_memory) {
    static const std::string why = large_memory_crashes();
    if (!why.empty()) {
      return why;
    }
  }
  if (need == Need::closed_descriptors) {
    static const bool closed = stays_closed(0) && stays_closed(1);
    if (!closed) {
      return "a standard descriptor closed at start is open once a program runs here:"
             " a library preloaded into every process (libfaketime, say) took it";
    }
  }
  return std::nullopt;
}

std::string error_text(int error) {
  // The C libraries agree on these, but for EIO; Windows' texts are never
  // compared, since the tests of its errors need a POSIX program.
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
      return c_library().eio_text;
    default:
      return std::strerror(error);
  }
}

int slowness() { return platform().slowness * (sanitized() ? 2 : 1); }

std::string with_crlf(const std::string &text) {
  std::string written;
  for (const char c : text) {
    if (c == '\n') {
      written += '\r';
    }
    written += c;
  }
  return written;
}

std::string as_written(const std::string &text) { return platform().crlf ? with_crlf(text) : text; }

std::string as_read(const std::string &input) {
  return platform().ctrl_z_ends_input ? input.substr(0, input.find('\x1a')) : input;
}

const char *runner_name() { return platform().runner_name; }

bool runner_start_flakes() { return platform().start_flakes; }

std::vector<std::string> game_command() {
  std::vector<std::string> command = platform().runner();
  const char *program = other_program();
  command.emplace_back(program != nullptr ? program : RPS_BUILT_PROGRAM);
  return command;
}

}  // namespace rps_test
