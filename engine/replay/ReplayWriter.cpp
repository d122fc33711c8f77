#include "engine/replay/ReplayWriter.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tw {

namespace {
constexpr size_t kBufferSize = 64 * 1024;
}

bool ReplayWriter::open(const std::filesystem::path& file) {
  close();
  file_ = std::fopen(file.c_str(), "wb");
  if (!file_) return false;
  // Our buffer is the only one, so what a failed write left in the file is
  // known (onDisk_).
  std::setvbuf(file_, nullptr, _IONBF, 0);
  if (!buf_) buf_ = std::make_unique<char[]>(kBufferSize);
  used_ = 0;
  flushed_ = onDisk_ = 0;
  writeFailed_ = false;
  return true;
}

bool ReplayWriter::close() {
  if (!file_) return !writeFailed_;
  drain();
  if (std::fclose(file_) != 0 && !writeFailed_) {
    writeFailed_ = true;
    writeErrno_ = errno;
  }
  file_ = nullptr;
  return !writeFailed_;
}

bool ReplayWriter::flush() {
  drain();
  return !writeFailed_;
}

bool ReplayWriter::cutBackTo(uint64_t bytes) {
  if (!file_) return false;
  if (bytes <= onDisk_) {
    if (::ftruncate(::fileno(file_), static_cast<off_t>(bytes)) != 0 ||
        std::fseek(file_, static_cast<long>(bytes), SEEK_SET) != 0)
      return false;
    onDisk_ = flushed_ = bytes;
    used_ = 0;
    writeFailed_ = false;
    return true;
  }
  // Past what the file holds: only what is still in the buffer can be kept.
  if (writeFailed_ || bytes < flushed_ || bytes > written()) return false;
  used_ = static_cast<size_t>(bytes - flushed_);
  return true;
}

ReplayWriter::~ReplayWriter() {
  close();
}

void ReplayWriter::writeOut(const char* data, size_t size) {
  // After a failed write nothing more goes to the file: what it holds stays
  // a prefix of what was put, to be cut back to a whole frame.
  if (!writeFailed_) {
    const size_t n = std::fwrite(data, 1, size, file_);
    onDisk_ += n;
    if (n != size) {
      writeFailed_ = true;
      writeErrno_ = errno;
    }
  }
  flushed_ += size;
}

void ReplayWriter::drain() {
  if (!file_ || used_ == 0) return;
  writeOut(buf_.get(), used_);
  used_ = 0;
}

void ReplayWriter::put(std::string_view s) {
  if (s.size() > kBufferSize - used_) {
    drain();
    if (s.size() > kBufferSize) {
      writeOut(s.data(), s.size());
      return;
    }
  }
  std::memcpy(buf_.get() + used_, s.data(), s.size());
  used_ += s.size();
}

void ReplayWriter::putChar(char c) {
  if (used_ == kBufferSize) drain();
  buf_[used_++] = c;
}

void ReplayWriter::putWord(std::string_view s) {
  if (s.empty()) return put("\\-");
  putEscaped(s, true);
}

void ReplayWriter::putText(std::string_view s) {
  putEscaped(s, false);
}

void ReplayWriter::putEscaped(std::string_view s, bool word) {
  for (char c : s) {
    const char* escape = c == '\\'           ? "\\\\"
                         : c == '\n'         ? "\\n"
                         : c == '\r'         ? "\\r"
                         : word && c == ' '  ? "\\s"
                         : word && c == '\t' ? "\\t"
                                             : nullptr;
    if (escape) {
      put(escape);
    } else {
      putChar(c);
    }
  }
}

void ReplayWriter::putHash(uint64_t h) {
  static constexpr char kDigits[] = "0123456789abcdef";
  char tmp[16];
  for (int i = 15; i >= 0; --i, h >>= 4) tmp[i] = kDigits[h & 15];
  put(std::string_view(tmp, 16));
}

}  // namespace tw
