/* The crash-safe floor of a first run over TIC files: in the current
 * directory, for each *.TIC file, read it and the payload its first FILE line
 * names, compute the payload's CRC-32 with zlib, write the new text (the TIC
 * text with its CRC line replaced) to NORKEL.TM!, flush it, rename it over
 * the TIC file, and once at the end flush the directory. Nothing else: no
 * checks, no console, no log. whole_run.py times norkel against it. */
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>
#include <zlib.h>

enum { kRoom = 1 << 16 };

static int ReadAll(const char* name, char* buffer, size_t room, size_t* got) {
  int fd = open(name, O_RDONLY);
  if (fd < 0) return -1;
  ssize_t n = read(fd, buffer, room);
  close(fd);
  if (n < 0) return -1;
  *got = (size_t)n;
  return 0;
}

int main(void) {
  static char tic[kRoom], payload[kRoom], out[kRoom];
  DIR* dir = opendir(".");
  if (dir == NULL) return 1;
  struct dirent* entry;
  while ((entry = readdir(dir)) != NULL) {
    const size_t length = strlen(entry->d_name);
    if (length < 4 || strcmp(entry->d_name + length - 4, ".TIC") != 0) continue;
    size_t size = 0, payloadSize = 0;
    if (ReadAll(entry->d_name, tic, sizeof tic - 1, &size) != 0) return 1;
    tic[size] = '\0';
    /* "File NAME\r\n", then the CRC line, then the rest. */
    char name[256];
    if (sscanf(tic, "File %255s", name) != 1) return 1;
    if (ReadAll(name, payload, sizeof payload, &payloadSize) != 0) return 1;
    const unsigned long crc = crc32(0, (const Bytef*)payload, (uInt)payloadSize);
    const char* crcLine = strstr(tic, "\r\n") + 2;
    const char* rest = strstr(crcLine, "\r\n") + 2;
    int used = snprintf(out, sizeof out, "%.*sCRC %08lX\r\n%s", (int)(crcLine - tic), tic, crc,
                        rest);
    int fd = open("NORKEL.TM!", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || write(fd, out, (size_t)used) != used || fsync(fd) != 0) return 1;
    if (rename("NORKEL.TM!", entry->d_name) != 0) return 1;
    close(fd);
  }
  const int fd = dirfd(dir);
  if (fsync(fd) != 0) return 1;
  closedir(dir);
  return 0;
}
