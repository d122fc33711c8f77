#include "engine/content/BundleFileIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

namespace tw {
namespace {
std::string lastError() {
  return std::strerror(errno);
}

// Closes the descriptor on each early return of the write below.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};
}  // namespace

// The source is left with -1, so only one of the two objects closes the descriptor.
FileRead::FileRead(FileRead&& o) noexcept
    : fd(std::exchange(o.fd, -1)), size(o.size), data(std::move(o.data)) {}

FileRead::~FileRead() {
  if (fd >= 0) ::close(fd);
}

std::optional<FileRead> openForRead(const std::filesystem::path& file, std::string& err) {
  FileRead f;
  // Without blocking: a FIFO in its place fails the check below at once.
  f.fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (f.fd < 0) {
    err = "cannot open: " + lastError();
    return std::nullopt;
  }
  struct stat st {};
  if (::fstat(f.fd, &st) != 0) {
    err = "cannot read: " + lastError();
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) {
    err = "not a regular file";
    return std::nullopt;
  }
  f.size = static_cast<std::size_t>(st.st_size);
  try {
    // Left uninitialised: every byte is overwritten by the read.
    f.data = std::make_unique_for_overwrite<char[]>(f.size ? f.size : 1);
  } catch (const std::bad_alloc&) {
    err = "too large to load (" + std::to_string(f.size) + " bytes)";
    return std::nullopt;
  }
  return f;
}

ChunkReader::ChunkReader(const FileRead& file, int steps, std::size_t chunk,
                         std::function<bool(int)> onStep)
    : fd_(file.fd),
      dest_(file.data.get()),
      size_(file.size),
      steps_(std::max(steps, 1)),
      chunk_(std::max<std::size_t>(chunk, 1)),
      onStep_(std::move(onStep)) {}

// Dividing first keeps the product within size_, and the last step takes the remainder: 10 bytes
// in 4 steps end at 2, 4, 6 and 10.
std::size_t ChunkReader::boundary(int step) const {
  if (step >= steps_) return size_;
  return size_ / static_cast<std::size_t>(steps_) * static_cast<std::size_t>(step);
}

// Catches up on all the steps the data has passed, which for an empty file is the full set at
// once.
bool ChunkReader::reportSteps() {
  while (nextStep_ <= steps_ && boundary(nextStep_) <= ready_) {
    if (onStep_ && !onStep_(nextStep_)) {
      error_ = "cancelled";
      return false;
    }
    ++nextStep_;
  }
  return true;
}

// An error sticks: once one is set, later calls fail without reading.
bool ChunkReader::until(std::size_t n) {
  if (!error_.empty()) return false;
  n = std::min(n, size_);
  if (!reportSteps()) return false;
  while (ready_ < n) {
    // A read stops at the next part's end so that its step is told on time.
    std::size_t end = std::min(ready_ + chunk_, nextStep_ <= steps_ ? boundary(nextStep_) : size_);
    // A request for zero bytes would return 0 and pass for a file that shrank.
    if (end <= ready_) end = std::min(ready_ + chunk_, size_);
    ssize_t got = ::read(fd_, dest_ + ready_, end - ready_);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error_ = "cannot read: " + lastError();
      return false;
    }
    if (got == 0) {
      error_ = "the file shrank while it was read";
      return false;
    }
    ready_ += static_cast<std::size_t>(got);
    if (!reportSteps()) return false;
  }
  return true;
}

bool writeFileAtomically(const std::filesystem::path& file, std::string_view bytes,
                         std::string& err) {
  // The process id and counter keep concurrent writers on separate temporary names.
  static std::atomic<unsigned> counter{0};
  std::filesystem::path temp =
      file.parent_path() / ("." + file.filename().string() + ".tmp-" + std::to_string(::getpid()) +
                            "-" + std::to_string(counter.fetch_add(1)));
  Fd f;
  f.fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (f.fd < 0) {
    err = "cannot write " + file.string() + ": " + lastError();
    return false;
  }
  auto fail = [&](const std::string& why) {
    ::unlink(temp.c_str());
    err = "cannot write " + file.string() + ": " + why;
    return false;
  };
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(f.fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(lastError());
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(f.fd) != 0) return fail(lastError());
  ::close(f.fd);
  // Keeps Fd from closing the same number again, when it may already belong to another file.
  f.fd = -1;
  if (::rename(temp.c_str(), file.c_str()) != 0) return fail(lastError());
  return true;
}

}  // namespace tw
