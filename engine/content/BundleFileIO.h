#pragma once
// Whole-file reads and writes for bundles: a read fills one buffer of the
// file's size in chunks, telling a watcher how far it got (so a checker on
// another thread can follow it, and a background load can report progress),
// and a write goes through a temporary name so that a reader never sees half
// a file.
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

// Reads the file's `size` bytes into `dest` in `steps` equal parts, in
// chunks of at most `chunk` bytes: onChunk(bytesSoFar) after each chunk,
// onStep(i) after part i (1-based). Either returning false stops the read
// with err "cancelled".
bool readInto(int fd, char* dest, std::size_t size, int steps, std::size_t chunk,
              const std::function<bool(std::size_t)>& onChunk,
              const std::function<bool(int)>& onStep, std::string& err);

// Writes to a temporary name in the same folder, flushes it to disk and
// renames it over `file`.
bool writeFileAtomically(const std::filesystem::path& file, std::string_view bytes,
                         std::string& err);

}  // namespace tw
