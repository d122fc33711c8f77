#pragma once
// The content bundle file: a fixed header, a table of entries and the entries'
// bytes, all integers little-endian.
//
//   header (64 bytes)
//     0  magic "TWBUNDLE"         8  u32 version (2)      12 u32 entry count
//     16 u64 table offset (64)    24 u64 table size       32 u64 data offset
//     40 u64 file size            48 u64 checksum of the table
//     56 u64 checksum of header bytes 0..55
//   table: per entry  u16 name length, name (UTF-8, a content path such as
//          "scenes/QEN_Menu.json"), u64 offset from the data offset,
//          u64 length, u64 checksum of the entry's bytes
//   data:  the entries' bytes
// Checksums (engine/content/Checksum.h) are XXH3-64 in version 2, which the
// writer writes; version 1 files, which the reader still takes, have CRC-32C
// in the low half of each field and the high half zero.
//
// A reader checks all of it (sizes, bounds, names, every checksum, and that
// scenes, templates and assets.json are JSON objects whose listed files are
// present) before it hands anything out, so a bad file is refused whole.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

namespace bundle {
inline constexpr char kMagic[8] = {'T', 'W', 'B', 'U', 'N', 'D', 'L', 'E'};
inline constexpr uint32_t kVersion = 2;
inline constexpr uint32_t kOldestVersion = 1;  // the oldest version read
// The checksum of `size` bytes as a file of `version` has it.
uint64_t checksum(uint32_t version, const void* data, std::size_t size);
inline constexpr std::size_t kHeaderSize = 64;
inline constexpr std::size_t kMaxNameLength = 1024;
}  // namespace bundle

struct BundleEntry {
  std::string name;
  uint64_t offset = 0;  // from the start of the data area
  uint64_t length = 0;
  uint64_t checksum = 0;
};

// Collects entries and lays them out as a bundle file. Entries are written in
// name order, so the same content always gives the same bytes.
class BundleWriter {
 public:
  // False (and *err) for a name that is not a safe content path or repeats one.
  bool add(std::string name, std::string bytes, std::string* err = nullptr);
  std::string build() const;
  // Writes to a temporary name beside `file` and renames it into place.
  bool writeFile(const std::filesystem::path& file, std::string* err) const;
  std::size_t size() const { return entries_.size(); }

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
};

// A validated bundle held in memory.
class BundleImage {
 public:
  // Checks `bytes` as a whole bundle; nullopt and *err (without the file
  // name, which the caller adds) when any part is wrong.
  static std::optional<BundleImage> parse(std::unique_ptr<char[]> bytes, std::size_t size,
                                          std::string& err);
  static std::optional<BundleImage> parse(std::string_view bytes, std::string& err);
  // Reads and checks a file; err names the file. Each piece is checked right
  // after it is read, while it is still in the cache, so the checks cost
  // little more than the read. onStep(i) runs on the calling thread once part
  // i of `steps` equal parts is in; returning false cancels the load.
  static std::optional<BundleImage> readFile(const std::filesystem::path& file, std::string& err,
                                             int steps = 1,
                                             const std::function<bool(int)>& onStep = {});

  // Sorted by name.
  const std::vector<BundleEntry>& entries() const { return entries_; }
  const BundleEntry* find(std::string_view name) const;
  std::string_view bytes(const BundleEntry& e) const;
  std::size_t fileSize() const { return size_; }
  // True when both hold the same entries with the same bytes.
  static bool sameContent(const BundleImage& a, const BundleImage& b);

 private:
  struct Layout {
    uint32_t version = 0;
    std::size_t dataOffset = 0;
    std::vector<BundleEntry> entries;  // sorted by name
  };
  // The header, the table and every entry's checksum. `available(n)` waits
  // until the first n bytes are there (n >= 1) and returns how many are (at
  // least n), or 0 when they never will be (the read failed; err stays
  // empty).
  static bool checkLayout(const char* p, std::size_t size,
                          const std::function<std::size_t(std::size_t)>& available, Layout& out,
                          std::string& err);
  // Checks the structured entries and makes the image.
  static std::optional<BundleImage> assemble(std::unique_ptr<char[]> bytes, std::size_t size,
                                             Layout layout, std::string& err);

  BundleImage() = default;
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t dataOffset_ = 0;
  uint32_t version_ = 0;  // whose checksums the entries carry
  std::vector<BundleEntry> entries_;
};

// Scene names ("QEN_Menu") and scene paths ("scenes/QEN_Menu.json") of a
// bundle's entries.
bool isBundleScenePath(std::string_view entryName);
std::string sceneNameOfPath(std::string_view scenePath);

}  // namespace tw
