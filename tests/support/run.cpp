#include "run.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <system_error>
#include <utility>

#include "compare.h"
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

// A descriptor of this process's, closed when it goes out of scope, so that
// none is left open when a step throws.
struct Fd {
  int fd = -1;

  explicit Fd(int owned = -1) : fd(owned) {}
  ~Fd() { close_fd(fd); }
  Fd(const Fd &) = delete;
  Fd &operator=(const Fd &) = delete;
};

// Both ends close-on-exec: the launcher gives the child only the copies it
// places on 0 to 3.
struct Pipe {
  Fd read_end;
  Fd write_end;

  Pipe() {
    const std::array<int, 2> fds = rps_launch::open_pipe();
    read_end.fd = fds[0];
    write_end.fd = fds[1];
  }
};

// The master side of a pseudo-terminal whose slave side wrote `input` and
// closed: reading it gives `input` and then fails with EIO.
int terminal_gone_after(const std::string &input) {
  const std::array<int, 2> terminal = rps_launch::open_terminal();
  Fd master(terminal[0]);
  const Fd slave(terminal[1]);
  if (write(slave.fd, input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
    throw std::system_error(errno, std::generic_category(), "write to the slave terminal");
  }
  const int fd = master.fd;
  master.fd = -1;
  return fd;
}

// A new, empty regular file, close-on-exec, and its path.
std::pair<int, std::string> make_scratch_file() {
  const char *folder = std::getenv("TMPDIR");
  std::string path = folder != nullptr ? folder : "/tmp";
  path += "/rps-test-XXXXXX";
  const int fd = mkstemp(path.data());
  if (fd < 0) {
    throw std::system_error(errno, std::generic_category(), "mkstemp " + path);
  }
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  return {fd, path};
}

// A new, empty regular file, already unlinked; for a child's standard
// output whose size is limited, or its input shared with this process.
int open_scratch_file() {
  const auto [fd, path] = make_scratch_file();
  unlink(path.c_str());
  return fd;
}

// A path free for a file that a child may create.
std::string scratch_path() {
  const auto [fd, path] = make_scratch_file();
  close(fd);
  unlink(path.c_str());
  return path;
}

// A file that holds `input`, its offset at the start.
int file_holding(const std::string &input) {
  Fd file(open_scratch_file());
  for (std::size_t at = 0; at < input.size();) {
    const ssize_t n = write(file.fd, input.data() + at, input.size() - at);
    if (n < 0) {
      throw std::system_error(errno, std::generic_category(), "write to the input file");
    }
    at += static_cast<std::size_t>(n);
  }
  lseek(file.fd, 0, SEEK_SET);
  const int fd = file.fd;
  file.fd = -1;
  return fd;
}

// The slave side of a pseudo-terminal whose master side has closed.
int terminal_gone() {
  const std::array<int, 2> terminal = rps_launch::open_terminal();
  close(terminal[0]);
  return terminal[1];
}

// What the file `fd` holds from byte `at` on.
std::string contents(int fd, off_t at = 0) {
  std::string text;
  std::array<char, 65536> buffer{};
  for (;;) {
    const ssize_t n = pread(fd, buffer.data(), buffer.size(), at);
    if (n <= 0) {
      return text;
    }
    text.append(buffer.data(), static_cast<std::size_t>(n));
    at += n;
  }
}

// Starts the child with a limit on the size of the files it writes, which
// it inherits from this process for the moment of its start.
pid_t start_with_file_limit(const rps_launch::Spawn &spawn, std::size_t limit) {
  // Ignored in this process for good, and so in the child, so that a write
  // past the limit fails with EFBIG rather than killing the writer.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit limited = saved;
  limited.rlim_cur = static_cast<rlim_t>(limit);
  if (setrlimit(RLIMIT_FSIZE, &limited) != 0) {
    throw std::system_error(errno, std::generic_category(), "setrlimit RLIMIT_FSIZE");
  }
  try {
    const pid_t pid = rps_launch::start(spawn);
    setrlimit(RLIMIT_FSIZE, &saved);
    return pid;
  } catch (...) {
    setrlimit(RLIMIT_FSIZE, &saved);
    throw;
  }
}

// Reads what is ready on `fd` into `sink`; closes `fd` at end of file.
void drain(int &fd, std::string &sink) {
  if (!rps_launch::read_some(fd, sink)) {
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
    // A descriptor already closed is -1, which poll passes over.
    std::vector<pollfd> fds = {
        {to_child, POLLOUT, 0}, {from_out, POLLIN, 0}, {from_err, POLLIN, 0}};
    if (!rps_launch::poll_until(fds, deadline)) {
      return false;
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

// How the child ended, into `result`.
void record_end(const rps_launch::Ended &ended, RunResult &result) {
  result.timed_out = ended.timed_out;
  result.exited = !ended.timed_out && WIFEXITED(ended.status);
  result.exit_status = result.exited ? WEXITSTATUS(ended.status) : -1;
  result.signal = !ended.timed_out && WIFSIGNALED(ended.status) ? WTERMSIG(ended.status) : 0;
  result.end = rps_launch::describe(ended);
}

// The child's standard input where it is not a pipe that this process
// feeds: a terminal, a file; -1 for a pipe.
int input_other_than_a_pipe(const std::string &input, const RunOptions &options) {
  if (options.read_error_after_input) {
    return terminal_gone_after(input);
  }
  if (options.input_in_file) {
    return file_holding(input);
  }
  if (!options.stdin_file.empty()) {
    return rps_launch::open_for_child(options.stdin_file, O_RDONLY);
  }
  return -1;
}

// The child's standard output where it is not a pipe that this process
// reads: a file, a terminal; -1 for a pipe.
int output_other_than_a_pipe(const RunOptions &options) {
  if (!options.stdout_file.empty()) {
    return rps_launch::open_for_child(options.stdout_file, O_WRONLY);
  }
  if (options.stdout_terminal_gone) {
    return terminal_gone();
  }
  if (options.stdout_capacity != std::string::npos) {
    return open_scratch_file();
  }
  return -1;
}

// The launcher's report, which comes as the run ends: peak memory first;
// -1 when there is none.
long peak_memory_kib(int fd, Clock::time_point deadline) {
  std::string report;
  rps_launch::read_until(fd, report, deadline);
  char *end = nullptr;
  const long kib = std::strtol(report.c_str(), &end, 10);
  return end != report.c_str() ? kib : -1;
}

// One run of the game; run_program() judges whether its runner started it.
RunResult run_once(const std::string &input, const RunOptions &options) {
  // A child that stops reading must not kill the test with SIGPIPE. This
  // holds for the whole test process from here on; the child gets SIGPIPE
  // at its default action all the same (Spawn::ignore_sigpipe).
  std::signal(SIGPIPE, SIG_IGN);
  Pipe in;
  Pipe out;
  Pipe err;
  Pipe measure;
  rps_launch::Spawn spawn;
  if (options.measure_memory) {
    spawn.argv.emplace_back(RPS_PEAK_MEMORY);
  }
  for (const std::string &arg : game_command()) {
    spawn.argv.push_back(arg);
  }
  Fd in_file(input_other_than_a_pipe(input, options));
  Fd out_file(output_other_than_a_pipe(options));
  const bool limited = options.stdout_capacity != std::string::npos;
  // Each standard descriptor is closed, a file, or the pipe's end.
  const auto either = [](bool closed, int file, int pipe_end) {
    if (closed) {
      return rps_launch::kClosed;
    }
    return file >= 0 ? file : pipe_end;
  };
  spawn.fds = {either(options.close_stdin, in_file.fd, in.read_end.fd),
               either(options.close_stdout, out_file.fd, out.write_end.fd), err.write_end.fd,
               options.measure_memory ? measure.write_end.fd : rps_launch::kClosed};
  const std::string failed_read_mark = options.fail_first_read ? scratch_path() : "";
  if (options.fail_first_read) {
    spawn.environment = {std::string("LD_PRELOAD=") + RPS_FAILED_READ_SHIM,
                         "RPS_FAILED_READ_MARK=" + failed_read_mark,
                         // The sanitizers' runtime then comes second, which they allow.
                         "ASAN_OPTIONS=verify_asan_link_order=0"};
  }
  spawn.ignore_sigpipe = options.ignore_sigpipe;
  const bool feeds_input = spawn.fds[0] == in.read_end.fd && !input.empty();
  const pid_t pid =
      limited ? start_with_file_limit(spawn, options.stdout_capacity) : rps_launch::start(spawn);
  if (!options.input_in_file) {
    close_fd(in_file.fd);  // a shared input file stays open here, to see what is left
  }
  if (!limited) {
    close_fd(out_file.fd);  // a limited file stays open here, to be read back
  }
  close_fd(in.read_end.fd);
  close_fd(out.write_end.fd);
  close_fd(err.write_end.fd);
  close_fd(measure.write_end.fd);
  // A write of more input than the pipe holds must not block while the
  // child, waiting for its own output to be read, has stopped reading:
  // exchange() writes only what the pipe takes and reads in between.
  fcntl(in.write_end.fd, F_SETFL, O_NONBLOCK);
  if (!feeds_input) {
    close_fd(in.write_end.fd);
  }

  RunResult result;
  const auto deadline = Clock::now() + options.timeout;
  const bool in_time =
      exchange(input, options, deadline, in.write_end.fd, out.read_end.fd, err.read_end.fd, result);
  // Past its outputs' end the child may still run: closing its input lets a
  // waiting game see the end, and the deadline ends one that does not.
  close_fd(in.write_end.fd);
  close_fd(out.read_end.fd);
  close_fd(err.read_end.fd);
  const rps_launch::Ended ended = rps_launch::wait_until(pid, in_time ? deadline : Clock::now());
  record_end(ended, result);
  if (options.measure_memory) {
    result.max_rss_kib =
        peak_memory_kib(measure.read_end.fd, Clock::now() + std::chrono::seconds(10));
  }
  if (limited) {
    result.out = contents(out_file.fd);
  }
  result.first_read_failed = options.fail_first_read && unlink(failed_read_mark.c_str()) == 0;
  if (options.input_in_file) {
    result.input_left = contents(in_file.fd, lseek(in_file.fd, 0, SEEK_CUR));
  }
  return result;
}

// The game's own failures all say so on standard error, "rps: ..." first.
// A run through a runner that ended in failure with nothing written at all,
// or with only the runner's words, was the runner's: it did not start the
// game. Gives what to say of it, or nothing for a run of the game's.
std::string runner_failure(const RunResult &run) {
  const char *runner = runner_name();
  if (runner == nullptr || !run.exited || run.exit_status == 0 || !run.out.empty() ||
      run.err.rfind("rps: ", 0) == 0) {
    return "";
  }
  std::string game = game_command().back();
  game = game.substr(game.find_last_of('/') + 1);
  std::string said = std::string(runner) + " did not start " + game + ": it ended with " + run.end;
  return run.err.empty() ? said + " and wrote nothing"
                         : said + ", saying \"" + escaped(run.err) + "\"";
}

// How many times a runner that is known to flake is asked to start the game.
constexpr int kStarts = 3;

}  // namespace

RunResult run_program(const std::string &input, const RunOptions &options) {
  for (int start = 1;; ++start) {
    RunResult run = run_once(input, options);
    const std::string failure = runner_failure(run);
    if (failure.empty()) {
      return run;
    }
    // Only a start that left no trace is tried again: the game never ran.
    if (runner_start_flakes() && run.err.empty() && start < kStarts) {
      std::cerr << "note: " << failure << "; starting it again (" << start + 1 << " of " << kStarts
                << ")\n";
      continue;
    }
    ADD_FAILURE() << failure;
    run.runner_failure = failure;
    return run;
  }
}

::testing::AssertionResult plays_to_status(const std::string &input, const std::string &expected,
                                           int status, const RunOptions &options) {
  const RunResult run = run_program(input, options);
  if (!run.runner_failure.empty()) {
    return ::testing::AssertionFailure()
           << "the game did not run (its runner failed, as said above)";
  }
  const ::testing::AssertionResult text = same_output("expected", "output", expected, run.out);
  const bool ended_so = run.exited && run.exit_status == status;
  if (ended_so && run.err.empty() && text) {
    return ::testing::AssertionSuccess();
  }
  ::testing::AssertionResult failure = ::testing::AssertionFailure();
  if (!ended_so) {
    failure << "it ended with " << run.end << ", not exit status " << status << "\n";
  }
  if (!run.err.empty()) {
    failure << "standard error: \"" << escaped(run.err) << "\"\n";
  }
  if (!text) {
    failure << text.message();
  }
  return failure;
}

}  // namespace rps_test
