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

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};
}  // namespace

FileRead::FileRead(FileRead&& o) noexcept
    : fd(std::exchange(o.fd, -1)), size(o.size), data(std::move(o.data)) {}

FileRead::~FileRead() {
  if (fd >= 0) ::close(fd);
}

std::optional<FileRead> openForRead(const std::filesystem::path& file, std::string& err) {
  FileRead f;
  f.fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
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

bool readInto(int fd, char* dest, std::size_t size, int steps, std::size_t chunk,
              const std::function<bool(std::size_t)>& onChunk,
              const std::function<bool(int)>& onStep, std::string& err) {
  if (steps < 1) steps = 1;
  if (chunk < 1) chunk = 1;
  std::size_t done = 0;
  for (int step = 1; step <= steps; ++step) {
    std::size_t until =
        step == steps ? size
                      : size / static_cast<std::size_t>(steps) * static_cast<std::size_t>(step);
    while (done < until) {
      std::size_t want = std::min(chunk, until - done);
      std::size_t got = 0;
      while (got < want) {
        ssize_t n = ::read(fd, dest + done + got, want - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
          err = "cannot read: " + lastError();
          return false;
        }
        if (n == 0) {
          err = "the file shrank while it was read";
          return false;
        }
        got += static_cast<std::size_t>(n);
      }
      done += got;
      if (onChunk && !onChunk(done)) {
        err = "cancelled";
        return false;
      }
    }
    if (onStep && !onStep(step)) {
      err = "cancelled";
      return false;
    }
  }
  return true;
}

bool writeFileAtomically(const std::filesystem::path& file, std::string_view bytes,
                         std::string& err) {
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
  f.fd = -1;
  if (::rename(temp.c_str(), file.c_str()) != 0) return fail(lastError());
  return true;
}

}  // namespace tw
