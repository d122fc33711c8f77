#pragma once
// Files that are not what their names promise, for the tests of readers of
// files from outside: each must be refused at once, without blocking or
// reading what it would pour out.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tw::test {

enum class SpecialFile {
  Fifo,         // blocks an open for reading until a writer comes
  DevZeroLink,  // a link to /dev/zero: endless bytes
  Folder,       // a folder under a file's name
  SparseGiant,  // a sparse file of a gigabyte: no disk, but a huge read
};

struct SpecialFileCase {
  const char* what;
  SpecialFile kind;
};

inline const std::vector<SpecialFileCase>& specialFiles() {
  static const std::vector<SpecialFileCase> all = {
      {"a FIFO", SpecialFile::Fifo},
      {"a link to /dev/zero", SpecialFile::DevZeroLink},
      {"a folder", SpecialFile::Folder},
      {"a sparse gigabyte", SpecialFile::SparseGiant}};
  return all;
}

// Puts one at `p` (its folder made, anything there before removed).
inline void makeSpecialFile(const std::filesystem::path& p, SpecialFile kind) {
  namespace fs = std::filesystem;
  fs::create_directories(p.parent_path());
  fs::remove_all(p);
  switch (kind) {
    case SpecialFile::Fifo:
      ::mkfifo(p.c_str(), 0644);
      break;
    case SpecialFile::DevZeroLink:
      fs::create_symlink("/dev/zero", p);
      break;
    case SpecialFile::Folder:
      fs::create_directories(p);
      break;
    case SpecialFile::SparseGiant:
      std::ofstream(p, std::ios::binary).put('{');
      fs::resize_file(p, 1ull << 30);
      break;
  }
}

}  // namespace tw::test
