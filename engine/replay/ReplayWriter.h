#pragma once
// The replay file's lines, written (ReplayFormat.h): words and texts with
// their escapes, numbers and hashes. Every write goes to a buffer made at
// open and reaches the file when the buffer is full, at flush() (the
// recorder's, after each frame) or at close, so that writing a frame
// allocates nothing. A write that fails (a full disk, a file-size limit) is
// kept: failed() says so from then on.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string_view>

namespace tw {

class ReplayWriter {
 public:
  ReplayWriter() = default;
  ~ReplayWriter();
  ReplayWriter(const ReplayWriter&) = delete;
  ReplayWriter& operator=(const ReplayWriter&) = delete;

  // Creates (or empties) the file; false (errno set) when it cannot.
  bool open(const std::filesystem::path& file);
  bool isOpen() const { return file_ != nullptr; }
  // Flushes and closes; false when any write since open failed.
  bool close();
  // Writes out what is buffered; false when any write since open failed.
  bool flush();
  bool failed() const { return writeFailed_; }
  // The failed write's errno.
  int error() const { return writeErrno_; }
  // Bytes put since open (written out or buffered).
  uint64_t written() const { return flushed_ + used_; }
  // Drops everything put after the first `bytes` (the file is cut back to
  // them) and clears a failed write, so that a whole end can follow; false
  // when the file cannot be cut.
  bool cutBackTo(uint64_t bytes);

  void put(std::string_view s);
  void putChar(char c);
  // A word: every blank escaped, "\-" for an empty one.
  void putWord(std::string_view s);
  // A line's last text: only the backslash and line ends escaped.
  void putText(std::string_view s);
  // The shortest text that reads back as the same value.
  template <class T>
  void putNumber(T v) {
    char tmp[32];
    auto r = std::to_chars(tmp, tmp + sizeof tmp, v);
    put(std::string_view(tmp, static_cast<size_t>(r.ptr - tmp)));
  }
  // 16 lower-case hex digits.
  void putHash(uint64_t h);

 private:
  void putEscaped(std::string_view s, bool word);
  void drain();
  void writeOut(const char* data, size_t size);

  std::FILE* file_ = nullptr;
  std::unique_ptr<char[]> buf_;
  size_t used_ = 0;
  uint64_t flushed_ = 0;  // bytes handed to the file
  uint64_t onDisk_ = 0;   // of which it took
  bool writeFailed_ = false;
  int writeErrno_ = 0;
};

}  // namespace tw
