#pragma once
// Linked drawing programs kept between runs, one file a program in a folder
// of the app's data: what the driver handed out for the program (its binary
// format and bytes), stored with the driver that made it and a hash of the
// program's sources. A file is used only when both match what is running now
// and its bytes are whole; anything else means building the program again
// and storing the new one. The drawing device does the OpenGL side (getting
// and loading binaries); this is only the files.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

class ProgramBinaryCache {
 public:
  // Largest program file read; drivers hand out binaries of tens to
  // hundreds of kilobytes.
  static constexpr uint64_t kMaxFileBytes = 16 << 20;

  struct Binary {
    uint32_t format = 0;  // the driver's binary format number
    std::vector<uint8_t> bytes;
  };

  // `folder` empty: nothing is read or stored. `driver` names the driver
  // exactly (vendor, renderer, version): a binary from another one is never
  // offered to it.
  ProgramBinaryCache(std::filesystem::path folder, std::string driver);

  // The stored binary of the program `name` built from `sources`; none when
  // there is no file, when it was made by another driver or from other
  // sources, or when it is damaged (cut short, bytes changed): that logs one
  // warning naming the file.
  std::optional<Binary> load(std::string_view name, std::string_view sources) const;
  // Writes the file whole or not at all (a new file renamed over the old);
  // false with one warning when it cannot be written.
  bool store(std::string_view name, std::string_view sources, const Binary& binary) const;
  // Where the program's file lives (empty when there is no folder).
  std::filesystem::path fileOf(std::string_view name) const;

  bool enabled() const { return !folder_.empty(); }

  // The file's bytes for a binary (what store writes), and the reverse with
  // the reason when the bytes are not a whole file of this driver and
  // sources: "damaged ..." for a file that is not whole, "made by ..." or
  // "made from other sources" for a stale one.
  std::string encode(std::string_view sources, const Binary& binary) const;
  std::optional<Binary> decode(std::string_view file, std::string_view sources,
                               std::string& why) const;

 private:
  std::filesystem::path folder_;
  std::string driver_;
};

}  // namespace tw
