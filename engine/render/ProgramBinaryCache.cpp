#include "engine/render/ProgramBinaryCache.h"

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "engine/content/Checksum.h"
#include "engine/core/BoundedFile.h"
#include "engine/core/Log.h"

namespace tw {
namespace {

namespace fs = std::filesystem;

// A file: the magic line, the driver's name (length first), the sources'
// hash, the binary's format and length, its bytes, then a checksum of all
// that came before. Numbers are little-endian.
constexpr std::string_view kMagic = "twinform-program 1\n";

uint64_t fnv1a(std::string_view s) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

void putU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i) & 0xFF));
}
void putU64(std::string& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(v >> (8 * i) & 0xFF));
}

// Reads numbers and runs from the front of a file, refusing to run past its end.
struct Reader {
  std::string_view rest;
  bool ok = true;
  uint64_t number(int bytes) {
    if (rest.size() < static_cast<size_t>(bytes)) return ok = false, 0;
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
      v |= static_cast<uint64_t>(static_cast<uint8_t>(rest[i])) << (8 * i);
    rest.remove_prefix(static_cast<size_t>(bytes));
    return v;
  }
  std::string_view run(uint64_t n) {
    if (rest.size() < n) return ok = false, std::string_view();
    std::string_view r = rest.substr(0, n);
    rest.remove_prefix(n);
    return r;
  }
};

}  // namespace

ProgramBinaryCache::ProgramBinaryCache(fs::path folder, std::string driver)
    : folder_(std::move(folder)), driver_(std::move(driver)) {}

fs::path ProgramBinaryCache::fileOf(std::string_view name) const {
  if (folder_.empty()) return {};
  return folder_ / (std::string(name) + ".bin");
}

std::string ProgramBinaryCache::encode(std::string_view sources, const Binary& binary) const {
  std::string out(kMagic);
  putU32(out, static_cast<uint32_t>(driver_.size()));
  out += driver_;
  putU64(out, fnv1a(sources));
  putU32(out, binary.format);
  putU32(out, static_cast<uint32_t>(binary.bytes.size()));
  out.append(reinterpret_cast<const char*>(binary.bytes.data()), binary.bytes.size());
  putU32(out, crc32c(out));
  return out;
}

std::optional<ProgramBinaryCache::Binary> ProgramBinaryCache::decode(std::string_view file,
                                                                     std::string_view sources,
                                                                     std::string& why) const {
  if (!file.starts_with(kMagic)) {
    why = "damaged (not a program file of this version)";
    return std::nullopt;
  }
  if (file.size() < kMagic.size() + 4) {
    why = "damaged (cut short)";
    return std::nullopt;
  }
  const std::string_view body = file.substr(0, file.size() - 4);
  Reader tail{file.substr(file.size() - 4)};
  if (crc32c(body) != static_cast<uint32_t>(tail.number(4))) {
    // Cut short or changed: either way the sum over what is there differs.
    why = "damaged (its checksum does not match its bytes)";
    return std::nullopt;
  }
  Reader r{body.substr(kMagic.size())};
  std::string_view driver = r.run(r.number(4));
  uint64_t hash = r.number(8);
  Binary b;
  b.format = static_cast<uint32_t>(r.number(4));
  std::string_view bytes = r.run(r.number(4));
  if (!r.ok || !r.rest.empty()) {
    why = "damaged (its lengths do not add up)";
    return std::nullopt;
  }
  if (driver != driver_) {
    why = "made by " + std::string(driver);
    return std::nullopt;
  }
  if (hash != fnv1a(sources)) {
    why = "made from other sources";
    return std::nullopt;
  }
  b.bytes.assign(bytes.begin(), bytes.end());
  return b;
}

std::optional<ProgramBinaryCache::Binary> ProgramBinaryCache::load(std::string_view name,
                                                                   std::string_view sources) const {
  if (folder_.empty()) return std::nullopt;
  const fs::path file = fileOf(name);
  BoundedFileError error;
  std::optional<std::string> text = readBoundedFile(file, kMaxFileBytes, error);
  if (!text) {
    // A FIFO, a folder or a giant in its place is rebuilt like a damaged file.
    if (!error.missing)
      Log::warning("program cache " + file.string() + ": " + error.why +
                   "; building the program again");
    return std::nullopt;
  }
  std::string why;
  auto b = decode(*text, sources, why);
  // A stale file (another driver, changed sources) is expected and replaced
  // without a word; a damaged one is worth a line.
  if (!b && why.starts_with("damaged"))
    Log::warning("program cache " + file.string() + ": " + why + "; building the program again");
  return b;
}

bool ProgramBinaryCache::store(std::string_view name, std::string_view sources,
                               const Binary& binary) const {
  if (folder_.empty()) return false;
  const fs::path file = fileOf(name);
  std::error_code ec;
  fs::create_directories(folder_, ec);
  // A new file renamed over the old: a reader sees the old file or the new
  // one, never half of one (two apps starting at once each write their own).
  fs::path tmp = file;
  tmp += ".tmp" + std::to_string(static_cast<long>(getpid()));
  const std::string bytes = encode(sources, binary);
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      fs::remove(tmp, ec);
      Log::warning("program cache " + file.string() + ": cannot be written");
      return false;
    }
  }
  fs::rename(tmp, file, ec);
  if (ec) {
    fs::remove(tmp, ec);
    Log::warning("program cache " + file.string() + ": cannot be written");
    return false;
  }
  return true;
}

}  // namespace tw
