// The floor for the benchmark: writes the bytes of a file to standard output
// with one write(2) per line, the least that flushing every line allows.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fputs("usage: rps_floor FILE\n", stderr);
    return 2;
  }
  const int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::perror(argv[1]);
    return 2;
  }
  // Reads a block at a time; a line cut at the end of a block is kept in
  // front of the next block.
  std::array<char, 65536> block{};
  std::size_t kept = 0;
  for (;;) {
    const ssize_t n = read(fd, block.data() + kept, block.size() - kept);
    if (n < 0) {
      std::perror(argv[1]);
      return 2;
    }
    const char *line = block.data();
    const char *const end = block.data() + kept + static_cast<std::size_t>(n);
    for (;;) {
      const void *newline = std::memchr(line, '\n', static_cast<std::size_t>(end - line));
      if (newline == nullptr) {
        break;
      }
      const char *next = static_cast<const char *>(newline) + 1;
      if (write(STDOUT_FILENO, line, static_cast<std::size_t>(next - line)) < 0) {
        return 1;
      }
      line = next;
    }
    kept = static_cast<std::size_t>(end - line);
    if (n == 0 || kept == block.size()) {
      // End of the file, or a line longer than a block: write what is left.
      if (kept > 0 && write(STDOUT_FILENO, line, kept) < 0) {
        return 1;
      }
      if (n == 0) {
        return 0;
      }
      kept = 0;
    } else {
      std::memmove(block.data(), line, kept);
    }
  }
}
