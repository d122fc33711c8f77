#pragma once
// Reading a whole file that the app did not write itself this run (the key
// map, a settings file, a program cache entry, a content folder's scenes and
// images) without letting it hang or swamp the app. The file is opened
// without blocking, so a FIFO in its place never stalls the open; it must
// be a regular file (not a FIFO, a device such as /dev/zero behind a link,
// or a folder); and it must be at most `maxBytes` long, checked before
// anything is read (a sparse file of a gigabyte is refused at once).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tw {

struct BoundedFileError {
  bool missing = false;  // there is no such file: often not worth a line
  std::string why;       // "not a regular file", "3221225472 bytes, more than ..."
};

// The file's bytes, or none with the reason.
std::optional<std::string> readBoundedFile(const std::filesystem::path& file, uint64_t maxBytes,
                                           BoundedFileError& error);

}  // namespace tw
