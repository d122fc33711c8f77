#pragma once
// Whole-file reads and writes for bundles: a read fills one buffer of the
// file's size in chunks as far as its caller needs (so checks can follow it,
// and a background load can report progress), and a write goes through a
// temporary name so that a reader never sees half a file.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

// A regular file open for reading, with a buffer of its size.
struct FileRead {
  int fd = -1;
  std::size_t size = 0;
  std::unique_ptr<char[]> data;

  FileRead() = default;
  FileRead(FileRead&& o) noexcept;
  FileRead& operator=(FileRead&&) = delete;
  ~FileRead();
};

// Opens `file` (a regular file) and makes its buffer; err says why not.
std::optional<FileRead> openForRead(const std::filesystem::path& file, std::string& err);

// Reads a file into its buffer a chunk at a time, as far as asked, so that a
// checker can follow the read. onStep(i) runs once part i of `steps` equal
// parts is in; returning false stops the read with the error "cancelled".
class ChunkReader {
 public:
  ChunkReader(const FileRead& file, int steps, std::size_t chunk, std::function<bool(int)> onStep);
  // Reads on until at least the first n bytes are in (or the whole file,
  // when it is shorter); false after a failure (see error()).
  bool until(std::size_t n);
  std::size_t ready() const { return ready_; }
  const std::string& error() const { return error_; }

 private:
  std::size_t boundary(int step) const;
  bool reportSteps();

  int fd_;
  char* dest_;
  std::size_t size_;
  int steps_;
  std::size_t chunk_;
  std::function<bool(int)> onStep_;
  std::size_t ready_ = 0;
  int nextStep_ = 1;
  std::string error_;
};

// Writes to a temporary name in the same folder, flushes it to disk and
// renames it over `file`.
bool writeFileAtomically(const std::filesystem::path& file, std::string_view bytes,
                         std::string& err);

}  // namespace tw
