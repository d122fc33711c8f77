#include "engine/core/BoundedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tw {

std::optional<std::string> readBoundedFile(const std::filesystem::path& file, uint64_t maxBytes,
                                           BoundedFileError& error) {
  error = {};
  auto fail = [&](std::string why) -> std::optional<std::string> {
    error.why = std::move(why);
    return std::nullopt;
  };
  int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error.missing = errno == ENOENT || errno == ENOTDIR;
    return fail(error.missing ? "does not exist"
                              : "cannot be opened: " + std::string(std::strerror(errno)));
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail("cannot be read: " + std::string(std::strerror(errno)));
  if (!S_ISREG(st.st_mode)) return fail("not a regular file");
  const auto size = static_cast<uint64_t>(st.st_size);
  if (size > maxBytes)
    return fail(std::to_string(size) + " bytes, more than the " + std::to_string(maxBytes) +
                " it may have");
  std::string bytes(static_cast<size_t>(size), '\0');
  size_t got = 0;
  // One byte past the size that was stated shows a file that grows while it
  // is read; it is read no further than the bound.
  char extra = 0;
  for (;;) {
    char* at = got < bytes.size() ? bytes.data() + got : &extra;
    size_t want = got < bytes.size() ? bytes.size() - got : 1;
    ssize_t n = ::read(fd, at, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("cannot be read: " + std::string(std::strerror(errno)));
    }
    if (n == 0) break;
    if (at == &extra) {
      if (bytes.size() >= maxBytes)
        return fail("grew past the " + std::to_string(maxBytes) + " bytes it may have");
      bytes.push_back(extra);
      ++got;
      continue;
    }
    got += static_cast<size_t>(n);
  }
  bytes.resize(got);  // it shrank while it was read
  return bytes;
}

}  // namespace tw
