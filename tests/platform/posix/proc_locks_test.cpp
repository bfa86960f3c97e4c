#include "platform/posix/proc_locks.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "support/scratch_dir.h"

namespace {

// What a line was read as, in short: the kind, whether it waits, the
// process, the device and the inode; "-" for no line of the kernel's.
std::string Reading(const std::string& line) {
  LockEntry e;
  if (!ParseLockLine(line.data(), line.size(), e)) return "-";
  const char* kinds[] = {"flock", "record", "other"};
  return std::string(kinds[static_cast<int>(e.kind)]) + (e.waiting ? " waiting " : " ") +
         std::to_string(e.process) + " " + std::to_string(e.major) + ":" + std::to_string(e.minor) +
         ":" + std::to_string(e.inode);
}

TEST(ProcLocks, LinesAreReadAsTheKernelWritesThem) {
  const std::pair<std::string, std::string> cases[] = {
      {"1: FLOCK  ADVISORY  READ 24131 fe:00:10953569 0 EOF", "flock 24131 254:0:10953569"},
      {"12: POSIX  ADVISORY  WRITE 7 103:1a:42 0 EOF", "record 7 259:26:42"},
      // An open-file-description lock has no process.
      {"3: OFDLCK ADVISORY  WRITE -1 08:01:9 0 EOF", "record -1 8:1:9"},
      {"4: -> FLOCK  ADVISORY  WRITE 99 fe:00:5 0 EOF", "flock waiting 99 254:0:5"},
      {" 4: -> FLOCK  ADVISORY  WRITE 99 fe:00:5 0 EOF", "flock waiting 99 254:0:5"},
      {"5: LEASE  ACTIVE    READ 100 00:2d:18446744073709551615 0 EOF",
       "other 100 0:45:18446744073709551615"},
      // A process outside this PID namespace.
      {"6: FLOCK  ADVISORY  WRITE 0 fe:00:5 0 EOF", "flock 0 254:0:5"},
      {"7: POSIX *NOINODE* WRITE 5 <none>:0 0 EOF", "-"},
      {"8: FLOCK  ADVISORY  READ 1 fe:00:18446744073709551616 0 EOF", "-"},
      {"9: FLOCK  ADVISORY  READ 1 FE:00:5 0 EOF", "-"},
      {"10: FLOCK  ADVISORY  READ 1", "-"},
      {"FLOCK  ADVISORY  READ 1 fe:00:5 0 EOF", "-"},
      {"", "-"},
  };
  for (const auto& [line, reading] : cases) EXPECT_EQ(Reading(line), reading) << line;
}

// A child holds a flock on the directory under the command name given ("" to
// keep this process's own); the holder is found by that name, and not at all
// when it is this process's own, as a NORKEL run's is.
TEST(ProcLocks, TheHolderIsFoundUnlessItGoesByThisProcesssName) {
  for (const std::string name : {"other\x1b[2J", ""}) {
    ScratchDir dir;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
      if (!name.empty()) prctl(PR_SET_NAME, name.c_str());
      const int fd = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
      if (fd < 0 || flock(fd, LOCK_SH) != 0) _exit(1);
      const char byte = 1;
      if (write(ready[1], &byte, 1) != 1) _exit(1);
      pause();
      _exit(0);
    }
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the child holds no lock";
    close(ready[0]);
    const struct stat st = StatOf(dir.path());
    LockHolder holder;
    const bool found = FindOtherHolder(st.st_dev, st.st_ino, LockKind::kFlock, holder);
    LockHolder none;
    const bool foundAsRecord = FindOtherHolder(st.st_dev, st.st_ino, LockKind::kRecord, none);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_FALSE(foundAsRecord) << "a flock is no record lock";
    if (name.empty()) {
      EXPECT_FALSE(found) << "a holder by this process's name is taken for a NORKEL run";
      continue;
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(holder.process, static_cast<std::uint32_t>(child));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(holder.name.chars), holder.name.length),
              name);
  }
}

}  // namespace
