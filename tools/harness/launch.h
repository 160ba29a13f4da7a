// Starts a program with chosen descriptors on 0 to 3, reads what it writes
// with a deadline, and waits for it; the one way that the tests and the
// benchmark start a process and read from it.
#ifndef RPS_HARNESS_LAUNCH_H
#define RPS_HARNESS_LAUNCH_H

#include <poll.h>
#include <sys/types.h>

#include <array>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace rps_launch {

// What a child finds on one of the descriptors 0 to 3.
constexpr int kClosed = -1;   // nothing: the descriptor is closed
constexpr int kInherit = -2;  // whatever this process has there

struct Spawn {
  // argv[0] is the program: a path, or a name looked up on the PATH.
  std::vector<std::string> argv;
  std::array<int, 4> fds = {kInherit, kInherit, kInherit, kClosed};
  // SIGPIPE at its default action in the child, whatever this process
  // does; or ignored, as some launchers and shells leave it (this process
  // then ignores it too, for good: the setting passes through exec only
  // from the process that starts the child).
  bool ignore_sigpipe = false;
  // Variables that the child finds beside this process's, as "NAME=value".
  std::vector<std::string> environment;
};

// Opens a file to hand to a child through Spawn::fds, close-on-exec so that
// only the copy placed there reaches it; throws std::system_error.
int open_for_child(const std::string &path, int flags);

// A pipe whose two ends, read and write, are close-on-exec, for the same
// reason; throws std::system_error.
std::array<int, 2> open_pipe();

// A pseudo-terminal, master side first, then the slave side that a child
// takes as its terminal; both close-on-exec, neither this process's
// controlling terminal. Throws std::system_error.
std::array<int, 2> open_terminal();

// Starts the child; throws std::system_error when it cannot.
pid_t start(const Spawn &spawn);

struct Ended {
  bool timed_out = false;  // killed at the deadline
  int status = 0;          // as waitpid reports it
};

// Waits for the child; at the deadline kills its process group, which it
// leads, and still reaps it.
Ended wait_until(pid_t pid, std::chrono::steady_clock::time_point deadline);

// Waits until one of `fds` is ready for what its events ask, or the
// deadline passes; false on the deadline.
bool poll_until(std::vector<pollfd> &fds, std::chrono::steady_clock::time_point deadline);

// Reads what is ready on `fd` into `sink`; false once the writer has closed
// its end or the read failed, true while more may come.
bool read_some(int fd, std::string &sink);

// Reads from `fd` into `sink` until `enough` says that `sink` holds enough,
// the writer closes its end, or the deadline passes; false on the deadline.
bool read_until(int fd, std::string &sink, std::chrono::steady_clock::time_point deadline,
                const std::function<bool(const std::string &)> &enough = {});

// "exit status N", "killed by signal N" or "killed after the time limit".
std::string describe(const Ended &ended);

}  // namespace rps_launch

#endif
