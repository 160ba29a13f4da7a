#include "launch.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <system_error>
#include <thread>

// POSIX defines environ but no header need declare it; glibc does.
extern "C" char **environ;  // NOLINT(readability-redundant-declaration)

namespace rps_launch {
namespace {

[[noreturn]] void fail(int error, const char *what) {
  throw std::system_error(error, std::generic_category(), what);
}

// Owns what posix_spawn needs and the descriptors lent to the child.
struct Plan {
  posix_spawn_file_actions_t actions{};
  posix_spawnattr_t attributes{};
  std::vector<int> lent;

  Plan() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~Plan() {
    for (const int fd : lent) {
      close(fd);
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
  }
  Plan(const Plan &) = delete;
  Plan &operator=(const Plan &) = delete;
};

}  // namespace

int open_for_child(const std::string &path, int flags) {
  const int fd = open(path.c_str(), flags | O_CLOEXEC, 0644);
  if (fd < 0) {
    fail(errno, ("open " + path).c_str());
  }
  return fd;
}

std::array<int, 2> open_pipe() {
  std::array<int, 2> fds{};
  if (pipe(fds.data()) != 0) {
    fail(errno, "pipe");
  }
  for (const int fd : fds) {
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  return fds;
}

std::array<int, 2> open_terminal() {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) {
    fail(errno, "posix_openpt");
  }
  fcntl(master, F_SETFD, FD_CLOEXEC);
  const char *name = grantpt(master) == 0 && unlockpt(master) == 0 ? ptsname(master) : nullptr;
  const int slave = name == nullptr ? -1 : open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) {
    const int error = errno;
    close(master);
    fail(error, "open the slave side of a pseudo-terminal");
  }
  return {master, slave};
}

pid_t start(const Spawn &spawn) {
  Plan plan;
  for (int target = 0; target < static_cast<int>(spawn.fds.size()); ++target) {
    const int source = spawn.fds[static_cast<std::size_t>(target)];
    if (source == kClosed) {
      posix_spawn_file_actions_addclose(&plan.actions, target);
    } else if (source != kInherit) {
      // A copy at 10 or above, clear of the targets 0 to 3, so that no move
      // onto a target overwrites a source still to be moved and no source
      // is its own target (dup2 onto itself would keep close-on-exec).
      const int copy = fcntl(source, F_DUPFD_CLOEXEC, 10);
      if (copy < 0) {
        fail(errno, "fcntl(F_DUPFD_CLOEXEC)");
      }
      plan.lent.push_back(copy);
      posix_spawn_file_actions_adddup2(&plan.actions, copy, target);
    }
  }

  // A signal mask passes through exec: one that this process or its test
  // runner has blocked would leave the game deaf to it, so the child starts
  // with none.
  short flags = POSIX_SPAWN_SETSIGMASK;
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&plan.attributes, &none);
  if (spawn.ignore_sigpipe) {
    std::signal(SIGPIPE, SIG_IGN);  // an ignored signal stays ignored through exec
  } else {
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    posix_spawnattr_setsigdefault(&plan.attributes, &pipe_signal);
    flags |= POSIX_SPAWN_SETSIGDEF;
  }
  // A process group of its own, so that a time-out ends all of it: Wine's,
  // Node's or qemu's processes as well as the game.
  posix_spawnattr_setpgroup(&plan.attributes, 0);
  flags |= POSIX_SPAWN_SETPGROUP;
  posix_spawnattr_setflags(&plan.attributes, flags);

  std::vector<char *> argv;
  argv.reserve(spawn.argv.size() + 1);
  for (const std::string &arg : spawn.argv) {
    argv.push_back(const_cast<char *>(arg.c_str()));
  }
  argv.push_back(nullptr);
  std::vector<char *> envp;
  envp.reserve(spawn.environment.size());
  for (const std::string &variable : spawn.environment) {
    envp.push_back(const_cast<char *>(variable.c_str()));
  }
  for (char **variable = environ; *variable != nullptr; ++variable) {
    envp.push_back(*variable);
  }
  envp.push_back(nullptr);
  pid_t pid = -1;
  const int error =
      posix_spawnp(&pid, argv[0], &plan.actions, &plan.attributes, argv.data(), envp.data());
  if (error != 0) {
    fail(error, ("posix_spawnp " + spawn.argv[0]).c_str());
  }
  return pid;
}

Ended wait_until(pid_t pid, std::chrono::steady_clock::time_point deadline) {
  Ended ended;
  for (;;) {
    const pid_t done = waitpid(pid, &ended.status, ended.timed_out ? 0 : WNOHANG);
    if (done == pid) {
      return ended;
    }
    if (done < 0 && errno != EINTR) {
      fail(errno, "waitpid");
    }
    if (done == 0 && std::chrono::steady_clock::now() >= deadline) {
      ended.timed_out = true;
      kill(-pid, SIGKILL);
    } else if (done == 0) {
      // waitpid cannot wait with a deadline; polling every 200 µs notices
      // a quick game's end at once and costs little while a slow one runs.
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
}

bool poll_until(std::vector<pollfd> &fds, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      return false;
    }
    const int polled = poll(fds.data(), fds.size(), static_cast<int>(left.count()));
    if (polled > 0) {
      return true;
    }
    if (polled < 0 && errno != EINTR) {
      fail(errno, "poll");
    }
  }
}

bool read_some(int fd, std::string &sink) {
  std::array<char, 65536> buffer{};
  const ssize_t n = read(fd, buffer.data(), buffer.size());
  if (n > 0) {
    sink.append(buffer.data(), static_cast<std::size_t>(n));
  }
  return n > 0 || (n < 0 && (errno == EINTR || errno == EAGAIN));
}

bool read_until(int fd, std::string &sink, std::chrono::steady_clock::time_point deadline,
                const std::function<bool(const std::string &)> &enough) {
  std::vector<pollfd> ready = {{fd, POLLIN, 0}};
  while (!enough || !enough(sink)) {
    if (!poll_until(ready, deadline)) {
      return false;
    }
    if (!read_some(fd, sink)) {
      return true;  // the writer has closed its end
    }
  }
  return true;
}

std::string describe(const Ended &ended) {
  if (ended.timed_out) {
    return "killed after the time limit";
  }
  if (WIFEXITED(ended.status)) {
    return "exit status " + std::to_string(WEXITSTATUS(ended.status));
  }
  if (WIFSIGNALED(ended.status)) {
    return "killed by signal " + std::to_string(WTERMSIG(ended.status));
  }
  return "ended with wait status " + std::to_string(ended.status);
}

}  // namespace rps_launch
