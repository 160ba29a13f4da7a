// make bench: times the game over a long scripted session against the floor,
// a program that only writes the same bytes one line at a time, and measures
// the game's peak memory over a session of a million passes. Exits 1 when
// either figure is past its limit, 2 when it could not measure.
//
// usage: rps_bench RPS FLOOR PEAK_MEMORY
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>

#include "launch.h"

namespace {

constexpr long kTimedPasses = 150000;
constexpr long kMemoryPasses = 1000000;
constexpr int kRounds = 7;
// Times the floor's CPU per pass: just above the ratios that runs on one
// pinned core measure (HACKING.md's Benchmark), with room for their noise,
// so that a game a quarter slower fails.
constexpr double kCpuLimit = 1.4;
constexpr long kMemoryTargetKib = 4096;

struct Figures {
  long peak_kib = 0;
  long long cpu_us = 0;  // user and system time together
};

[[noreturn]] void fail_errno(const std::string &what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// A session of `passes` passes: the menu answers go round rock, paper and
// scissors, every play-again answer but the last is 0.
void write_session(const std::string &path, long passes) {
  std::ofstream file(path, std::ios::binary);
  for (long i = 0; i < passes; ++i) {
    file << i % 3 << '\n' << (i + 1 == passes ? 1 : 0) << '\n';
  }
  if (!file) {
    fail_errno("writing " + path);
  }
}

// Runs `program` (with `argument`, if any) through the peak_memory launcher,
// with standard input and output on the files named, and returns what it
// measured.
Figures measure(const std::string &peak_memory, const std::string &program,
                const std::string &argument, const std::string &in, const std::string &out) {
  rps_launch::Spawn spawn;
  spawn.argv = {peak_memory, program};
  if (!argument.empty()) {
    spawn.argv.push_back(argument);
  }
  const std::array<int, 2> report = rps_launch::open_pipe();
  const int in_fd = rps_launch::open_for_child(in, O_RDONLY);
  const int out_fd = rps_launch::open_for_child(out, O_WRONLY | O_CREAT | O_TRUNC);
  spawn.fds = {in_fd, out_fd, rps_launch::kInherit, report[1]};
  const pid_t pid = rps_launch::start(spawn);
  close(in_fd);
  close(out_fd);
  close(report[1]);
  // The report comes as the run ends; a run that hangs is cut off at the
  // deadline rather than waited for.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
  std::string text;
  rps_launch::read_until(report[0], text, deadline);
  close(report[0]);
  const rps_launch::Ended ended = rps_launch::wait_until(pid, deadline);
  if (ended.timed_out || !WIFEXITED(ended.status) || WEXITSTATUS(ended.status) != 0) {
    throw std::runtime_error(program +
                             " did not end with status 0: " + rps_launch::describe(ended));
  }
  long long user_us = 0;
  long long system_us = 0;
  Figures figures;
  std::istringstream fields(text);
  if (!(fields >> figures.peak_kib >> user_us >> system_us)) {
    throw std::runtime_error("no figures from " + peak_memory + ": \"" + text + "\"");
  }
  figures.cpu_us = user_us + system_us;
  return figures;
}

// Keeps the best of each program's rounds: the least disturbed by the rest
// of the machine.
void keep_best(Figures &best, const Figures &round, bool first) {
  best.cpu_us = first ? round.cpu_us : std::min(best.cpu_us, round.cpu_us);
  best.peak_kib = std::max(best.peak_kib, round.peak_kib);
}

void report(const char *name, const Figures &f, long passes) {
  const double per_pass_us = static_cast<double>(f.cpu_us) / static_cast<double>(passes);
  std::printf("%-6s %8.3f us CPU per pass  %10.0f passes/s  peak %5ld KiB\n", name, per_pass_us,
              1e6 / per_pass_us, f.peak_kib);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 4) {
    std::fputs("usage: rps_bench RPS FLOOR PEAK_MEMORY\n", stderr);
    return 2;
  }
  const std::string rps = argv[1];
  const std::string floor = argv[2];
  const std::string peak_memory = argv[3];
  char folder_template[] = "/tmp/rps-bench.XXXXXX";
  const char *folder = mkdtemp(folder_template);
  if (folder == nullptr) {
    std::perror("mkdtemp");
    return 2;
  }
  const std::string session = std::string(folder) + "/session";
  const std::string dialogue = std::string(folder) + "/dialogue";
  const std::string long_session = std::string(folder) + "/long-session";
  int status = 0;
  try {
    write_session(session, kTimedPasses);
    // The game's own output is what the floor writes back.
    measure(peak_memory, rps, "", session, dialogue);

    std::printf("%ld passes, best of %d rounds, output to /dev/null\n", kTimedPasses, kRounds);
    // Rounds of the two alternate, so that both meet the same machine.
    Figures game;
    Figures least;
    for (int round = 0; round < kRounds; ++round) {
      keep_best(game, measure(peak_memory, rps, "", session, "/dev/null"), round == 0);
      keep_best(least, measure(peak_memory, floor, dialogue, session, "/dev/null"), round == 0);
    }
    report("rps", game, kTimedPasses);
    report("floor", least, kTimedPasses);
    const double ratio = static_cast<double>(game.cpu_us) / static_cast<double>(least.cpu_us);
    std::printf("ratio  %.2f times the floor's CPU per pass (at most %.2f): %s\n", ratio, kCpuLimit,
                ratio <= kCpuLimit ? "met" : "missed");
    if (ratio > kCpuLimit) {
      status = 1;
    }

    write_session(long_session, kMemoryPasses);
    const Figures long_run = measure(peak_memory, rps, "", long_session, "/dev/null");
    std::printf("peak   %ld KiB over %ld passes (target at most %ld KiB): %s\n", long_run.peak_kib,
                kMemoryPasses, kMemoryTargetKib,
                long_run.peak_kib <= kMemoryTargetKib ? "met" : "missed");
    if (long_run.peak_kib > kMemoryTargetKib) {
      status = 1;
    }
  } catch (const std::exception &e) {
    std::fprintf(stderr, "rps_bench: %s\n", e.what());
    status = 2;
  }
  for (const std::string &file : {session, dialogue, long_session}) {
    std::remove(file.c_str());
  }
  rmdir(folder);
  return status;
}
