#include "run.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <system_error>
#include <vector>

namespace rps_test {
namespace {

[[noreturn]] void fail(const char *what) {
  throw std::system_error(errno, std::generic_category(), what);
}

struct Pipe {
  int read_end = -1;
  int write_end = -1;
};

Pipe make_pipe() {
  std::array<int, 2> fds{};
  if (pipe2(fds.data(), O_CLOEXEC) != 0) {
    fail("pipe2");
  }
  return {fds[0], fds[1]};
}

void close_fd(int &fd) {
  if (fd >= 0) {
    close(fd);
    fd = -1;
  }
}

// In the child: wire up the standard descriptors and run the program, in a
// process group of its own so that a time-out ends all of it.
[[noreturn]] void exec_child(const std::vector<char *> &argv, const RunOptions &options,
                             const Pipe &in, const Pipe &out, const Pipe &err,
                             const Pipe &measure) {
  setpgid(0, 0);
  // The test ignores SIGPIPE for itself; the child gets the usual default.
  std::signal(SIGPIPE, SIG_DFL);
  if (options.close_stdin) {
    close(STDIN_FILENO);
  } else {
    dup2(in.read_end, STDIN_FILENO);
  }
  dup2(out.write_end, STDOUT_FILENO);
  dup2(err.write_end, STDERR_FILENO);
  if (options.measure_memory) {
    if (measure.write_end == 3) {
      fcntl(3, F_SETFD, 0);  // dup2 onto itself would keep close-on-exec
    } else {
      dup2(measure.write_end, 3);
    }
  }
  execv(argv[0], argv.data());
  _exit(127);
}

// Reads what is ready on `fd` into `sink`; closes `fd` at end of file.
void drain(int &fd, std::string &sink) {
  std::array<char, 65536> buffer{};
  const ssize_t n = read(fd, buffer.data(), buffer.size());
  if (n > 0) {
    sink.append(buffer.data(), static_cast<std::size_t>(n));
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    close_fd(fd);
  }
}

using Clock = std::chrono::steady_clock;

// Sends the next part of `input` that the pipe takes; closes `fd` once all
// is sent or the child has closed its end.
void feed(int &fd, const std::string &input, std::size_t &written) {
  const ssize_t n = write(fd, input.data() + written, input.size() - written);
  if (n > 0) {
    written += static_cast<std::size_t>(n);
  }
  if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) {
    close_fd(fd);
  }
}

// Feeds the child and collects its output until it closes both outputs or
// the deadline passes; false on the deadline.
bool exchange(const std::string &input, const RunOptions &options, Clock::time_point deadline,
              Pipe &in, Pipe &out, Pipe &err, RunResult &result) {
  std::size_t written = 0;
  while (out.read_end >= 0 || err.read_end >= 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      return false;
    }
    std::array<pollfd, 3> fds = {
        {{in.write_end, POLLOUT, 0}, {out.read_end, POLLIN, 0}, {err.read_end, POLLIN, 0}}};
    if (poll(fds.data(), fds.size(), static_cast<int>(left.count())) < 0) {
      if (errno == EINTR) {
        continue;
      }
      fail("poll");
    }
    if (fds[0].revents != 0) {
      feed(in.write_end, input, written);
    }
    if (fds[1].revents != 0) {
      drain(out.read_end, result.out);
      if (result.out.size() >= options.stdout_limit) {
        result.out.resize(options.stdout_limit);
        close_fd(out.read_end);
      }
    }
    if (fds[2].revents != 0) {
      drain(err.read_end, result.err);
    }
  }
  return true;
}

// Waits for the child, killing its process group at the deadline, since
// past its outputs' end it may still run.
int wait_for(pid_t pid, Clock::time_point deadline, RunResult &result) {
  if (result.timed_out) {
    kill(-pid, SIGKILL);
  }
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, result.timed_out ? 0 : WNOHANG);
    if (done == pid) {
      return status;
    }
    if (done < 0 && errno != EINTR) {
      fail("waitpid");
    }
    if (Clock::now() >= deadline) {
      result.timed_out = true;
      kill(-pid, SIGKILL);
    } else {
      usleep(200);
    }
  }
}

// The launcher's report: peak memory first; -1 when there is none.
long peak_memory_kib(int &fd) {
  std::string report;
  while (fd >= 0) {
    drain(fd, report);
  }
  char *end = nullptr;
  const long kib = std::strtol(report.c_str(), &end, 10);
  return end != report.c_str() ? kib : -1;
}

}  // namespace

RunResult run_program(const std::string &path, const std::string &input,
                      const RunOptions &options) {
  // A child that stops reading must not kill the test with SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  Pipe in = make_pipe();
  Pipe out = make_pipe();
  Pipe err = make_pipe();
  Pipe measure = make_pipe();
  // Built before the fork: the child only rewires descriptors and execs.
  std::vector<char *> argv;
  if (options.measure_memory) {
    argv.push_back(const_cast<char *>(RPS_PEAK_MEMORY));
  }
  argv.push_back(const_cast<char *>(path.c_str()));
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid < 0) {
    fail("fork");
  }
  if (pid == 0) {
    exec_child(argv, options, in, out, err, measure);
  }
  setpgid(pid, pid);  // also here, lest a time-out come before the child's own call
  close_fd(in.read_end);
  close_fd(out.write_end);
  close_fd(err.write_end);
  close_fd(measure.write_end);
  fcntl(in.write_end, F_SETFL, O_NONBLOCK);
  if (options.close_stdin || input.empty()) {
    close_fd(in.write_end);
  }

  RunResult result;
  const auto deadline = Clock::now() + options.timeout;
  result.timed_out = !exchange(input, options, deadline, in, out, err, result);
  close_fd(in.write_end);
  close_fd(out.read_end);
  close_fd(err.read_end);

  const int status = wait_for(pid, deadline, result);
  result.exited = WIFEXITED(status);
  result.exit_status = result.exited ? WEXITSTATUS(status) : -1;
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  if (options.measure_memory) {
    result.max_rss_kib = peak_memory_kib(measure.read_end);
  }
  close_fd(measure.read_end);
  return result;
}

std::string describe_end(const RunResult &result) {
  if (result.timed_out) {
    return "killed after the time limit";
  }
  if (result.exited) {
    return "exit status " + std::to_string(result.exit_status);
  }
  return "killed by signal " + std::to_string(result.signal);
}

}  // namespace rps_test
