#include "run.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <system_error>

#include "launch.h"
#include "platform.h"

namespace rps_test {
namespace {

using Clock = std::chrono::steady_clock;

void close_fd(int &fd) {
  if (fd >= 0) {
    close(fd);
    fd = -1;
  }
}

// Both ends close-on-exec: the launcher gives the child only the copies it
// places on 0 to 3.
struct Pipe {
  int read_end = -1;
  int write_end = -1;

  Pipe() {
    std::array<int, 2> fds{};
    if (pipe2(fds.data(), O_CLOEXEC) != 0) {
      throw std::system_error(errno, std::generic_category(), "pipe2");
    }
    read_end = fds[0];
    write_end = fds[1];
  }
  ~Pipe() {
    close_fd(read_end);
    close_fd(write_end);
  }
  Pipe(const Pipe &) = delete;
  Pipe &operator=(const Pipe &) = delete;
};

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
              int &to_child, int &from_out, int &from_err, RunResult &result) {
  std::size_t written = 0;
  while (from_out >= 0 || from_err >= 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      return false;
    }
    std::array<pollfd, 3> fds = {
        {{to_child, POLLOUT, 0}, {from_out, POLLIN, 0}, {from_err, POLLIN, 0}}};
    if (poll(fds.data(), fds.size(), static_cast<int>(left.count())) < 0) {
      if (errno == EINTR) {
        continue;
      }
      throw std::system_error(errno, std::generic_category(), "poll");
    }
    if (fds[0].revents != 0) {
      feed(to_child, input, written);
    }
    if (fds[1].revents != 0) {
      drain(from_out, result.out);
      if (result.out.size() >= options.stdout_limit) {
        result.out.resize(options.stdout_limit);
        close_fd(from_out);
      }
    }
    if (fds[2].revents != 0) {
      drain(from_err, result.err);
    }
  }
  return true;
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
  Pipe in;
  Pipe out;
  Pipe err;
  Pipe measure;
  rps_launch::Spawn spawn;
  if (options.measure_memory) {
    spawn.argv.emplace_back(RPS_PEAK_MEMORY);
  }
  for (const std::string &arg : command_for(path)) {
    spawn.argv.push_back(arg);
  }
  int in_file = -1;
  int out_file = -1;
  if (!options.stdin_file.empty()) {
    in_file = rps_launch::open_for_child(options.stdin_file, O_RDONLY);
  }
  if (!options.stdout_file.empty()) {
    out_file = rps_launch::open_for_child(options.stdout_file, O_WRONLY);
  }
  spawn.fds = {options.close_stdin ? rps_launch::kClosed
               : in_file >= 0      ? in_file
                                   : in.read_end,
               options.close_stdout ? rps_launch::kClosed
               : out_file >= 0      ? out_file
                                    : out.write_end,
               err.write_end, options.measure_memory ? measure.write_end : rps_launch::kClosed};
  if (options.ignore_sigpipe) {
    spawn.sigpipe = rps_launch::Spawn::Sigpipe::ignored;
  }
  const pid_t pid = rps_launch::start(spawn);
  close_fd(in_file);
  close_fd(out_file);
  close_fd(in.read_end);
  close_fd(out.write_end);
  close_fd(err.write_end);
  close_fd(measure.write_end);
  fcntl(in.write_end, F_SETFL, O_NONBLOCK);
  if (options.close_stdin || !options.stdin_file.empty() || input.empty()) {
    close_fd(in.write_end);
  }

  RunResult result;
  const auto deadline = Clock::now() + options.timeout;
  const bool in_time =
      exchange(input, options, deadline, in.write_end, out.read_end, err.read_end, result);
  // Past its outputs' end the child may still run: closing its input lets a
  // waiting game see the end, and the deadline ends one that does not.
  close_fd(in.write_end);
  close_fd(out.read_end);
  close_fd(err.read_end);
  const rps_launch::Ended ended = rps_launch::wait_until(pid, in_time ? deadline : Clock::now());
  result.timed_out = ended.timed_out;
  result.exited = !ended.timed_out && WIFEXITED(ended.status);
  result.exit_status = result.exited ? WEXITSTATUS(ended.status) : -1;
  result.signal = !ended.timed_out && WIFSIGNALED(ended.status) ? WTERMSIG(ended.status) : 0;
  result.end = rps_launch::describe(ended);
  if (options.measure_memory) {
    result.max_rss_kib = peak_memory_kib(measure.read_end);
  }
  return result;
}

}  // namespace rps_test
