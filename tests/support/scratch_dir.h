// Test support: scratch directories under TMPDIR (or /tmp) and the files the
// tests make in them. What is made here has the mode it names whatever umask
// the tests were started with (a scratch directory 0700, a new file 0644, a
// directory as asked), so that a fixture means the same under every umask.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <set>
#include <string>
#include <vector>

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string Join(const std::string& name) const { return path_ + "/" + name; }
  void Write(const std::string& name, const std::string& bytes) const;
  std::string Read(const std::string& name) const;
  bool Exists(const std::string& name) const;
  // A directory in this one, and any missing on its way.
  void MakeDir(const std::string& name, mode_t mode = 0755) const;
  // Names in the directory, sorted.
  std::vector<std::string> List() const;

 private:
  std::string path_;
};

std::string ReadWholeFile(const std::string& path);
// Replaces the file's bytes; a file made here gets mode 0644.
void WriteWholeFile(const std::string& path, const std::string& bytes);
// Makes the directory and any missing on its way, each of the mode given.
void MakeDirectory(const std::string& path, mode_t mode = 0755);
// Binds a Unix socket at the path, in a directory of any path length, and
// lets go of it: the socket file stays, and opening it fails (ENXIO).
void MakeSocket(const std::string& path);

// The given names that the directory holds, in the order it lists them (the
// order a run takes them in).
std::vector<std::string> InDirectoryOrder(const ScratchDir& dir,
                                          const std::set<std::string>& names);
std::vector<std::string> InDirectoryOrder(const std::string& dir,
                                          const std::set<std::string>& names);

// The process's umask, read without changing it.
mode_t CurrentUmask();

// What lstat says of the path; a failure to say it fails the test.
struct stat StatOf(const std::string& path);
