/*
 * Loads the recorded sessions from the folders under RPS_TRANSCRIPTS into one sorted list. The
 * first call from outside reads and checks them all; later calls share that list, and a lookup by
 * name scans it. One malformed folder throws, so it stops the lookup of any session.
 */
#include "transcripts.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "c_libraries.h"

namespace rps_test {
namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path &path) {
  // Binary mode keeps line ends as recorded, where text mode on Windows would turn CR LF into
  // "\n".
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    throw std::runtime_error("cannot read " + path.string());
  }
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A status file holds the number alone, on a line of its own.
int status_in(const fs::path &path) {
  std::istringstream text(contents(path));
  int status = -1;
  std::string rest;
  // The last test wants no further word: "0\n" passes, while "0x" and "1 2" throw, as do an empty
  // file and 256.
  if (!(text >> status) || status < 0 || status > 255 || text >> rest) {
    throw std::runtime_error(path.string() + " holds no exit status (0 to 255)");
  }
  return status;
}

Transcript read_transcript(const fs::path &folder) {
  Transcript t;
  t.name = folder.filename().string();
  t.input = contents(folder / "input");
  t.status = status_in(folder / "status");
  for (const auto &entry : fs::directory_iterator(folder)) {
    const fs::path &path = entry.path();
    const std::string file = path.filename().string();
    if (file == "input" || file == "status") {
      continue;
    }
    // "glibc.out" gives the key "glibc", which must be in the table.
    const std::string library = path.stem().string();
    if (path.extension() != ".out" || find_c_library(library) == nullptr) {
      throw std::runtime_error(path.string() +
                               " is neither input, status nor the output of a C library of the"
                               " table (glibc.out, say)");
    }
    t.outputs[library] = contents(path);
  }
  return t;
}

std::vector<Transcript> read_transcripts() {
  std::vector<fs::path> folders;
  for (const auto &entry : fs::directory_iterator(RPS_TRANSCRIPTS)) {
    if (entry.is_directory()) {
      folders.push_back(entry.path());
    }
  }
  // directory_iterator promises no order, so sorting keeps runs alike.
  std::sort(folders.begin(), folders.end());
  std::vector<Transcript> all;
  all.reserve(folders.size());
  for (const fs::path &folder : folders) {
    all.push_back(read_transcript(folder));
  }
  return all;
}

}  // namespace

const std::vector<Transcript> &transcripts() {
  // If reading throws, the static stays uninitialised and the next call reads again.
  static const std::vector<Transcript> all = read_transcripts();
  return all;
}

const Transcript &transcript(const std::string &name) {
  for (const Transcript &t : transcripts()) {
    if (t.name == name) {
      return t;
    }
  }
  throw std::runtime_error(std::string("no session ") + name + " in " + RPS_TRANSCRIPTS);
}

}  // namespace rps_test
