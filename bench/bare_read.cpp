// Reads every file named on the command line to its end with 62000-byte reads
// and nothing else: what reading the data costs before any checksum.
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv) {
  static char buffer[62000];
  unsigned long long total = 0;
  for (int i = 1; i < argc; ++i) {
    int fd = open(argv[i], O_RDONLY);
    if (fd < 0) return 1;
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) total += static_cast<unsigned long long>(n);
    close(fd);
  }
  return total == 0 && argc > 1 ? 2 : 0;
}
