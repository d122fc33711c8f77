#include "engine/replay/ReplayWriter.h"

#include <cstring>

namespace tw {

namespace {
constexpr size_t kBufferSize = 64 * 1024;
}

ReplayWriter::~ReplayWriter() {
  close();
}

bool ReplayWriter::open(const std::filesystem::path& file) {
  close();
  file_ = std::fopen(file.c_str(), "wb");
  if (!file_) return false;
  if (!buf_) buf_ = std::make_unique<char[]>(kBufferSize);
  used_ = 0;
  writeFailed_ = false;
  return true;
}

bool ReplayWriter::close() {
  if (!file_) return !writeFailed_;
  drain();
  if (std::fflush(file_) != 0) writeFailed_ = true;
  if (std::fclose(file_) != 0) writeFailed_ = true;
  file_ = nullptr;
  return !writeFailed_;
}

void ReplayWriter::drain() {
  if (!file_ || used_ == 0) return;
  if (std::fwrite(buf_.get(), 1, used_, file_) != used_) writeFailed_ = true;
  used_ = 0;
}

void ReplayWriter::put(std::string_view s) {
  if (s.size() > kBufferSize - used_) {
    drain();
    if (s.size() > kBufferSize) {
      if (std::fwrite(s.data(), 1, s.size(), file_) != s.size()) writeFailed_ = true;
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
