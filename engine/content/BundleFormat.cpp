#include "engine/content/BundleFormat.h"

#include <algorithm>
#include <cstring>

#include <nlohmann/json.hpp>

#include "engine/content/BundleFileIO.h"
#include "engine/content/Checksum.h"
#include "engine/scene/ContentJson.h"
#include "engine/scene/ContentSource.h"

namespace tw {
namespace {

// These writers put the lowest byte first whatever the machine's own order: 0x0102 becomes 02 01.
// get() reads the same order back.
void put16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xff));
  out.push_back(static_cast<char>(v >> 8));
}
void put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
void put64(std::string& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
// Each byte goes through unsigned char first; a plain char of 0x80 or more could be negative and
// would set all the higher bits of the result.
uint64_t get(const char* p, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i)
    v |= static_cast<uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
  return v;
}

// Entries under scenes/ and templates/ must be what the content loaders
// look up: a single .json file name directly in that folder.
bool isDirectJson(std::string_view name, std::string_view folder) {
  // The 5 is the length of ".json", so at least one character must stand before it:
  // "scenes/a.json" passes, while "scenes/.json" and "scenes/a/b.json" do not.
  if (name.size() <= folder.size() + 5 || name.substr(0, folder.size()) != folder) return false;
  std::string_view rest = name.substr(folder.size());
  return rest.find('/') == std::string_view::npos && rest.ends_with(".json");
}

std::string quote(std::string_view s) {
  return "\"" + std::string(s) + "\"";
}

// Whether a text is JSON whose top level is an object with the key `want`,
// without building it: scenes are the bulk of a bundle's JSON, and only
// opening one needs it built.
class TopLevelKey : public nlohmann::json_sax<nlohmann::json> {
 public:
  // The key is kept as a view, so its text must outlive the parse.
  explicit TopLevelKey(std::string_view want) : want_(want) {}
  bool found() const { return found_ && !rejected_; }
  // Nested past what the loaders take: the bundle cannot load and counts as damaged.
  bool tooDeep() const { return tooDeep_; }

  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(number_integer_t) override { return value(); }
  bool number_unsigned(number_unsigned_t) override { return value(); }
  bool number_float(number_float_t, const string_t&) override { return value(); }
  bool string(string_t&) override { return value(); }
  bool binary(binary_t&) override { return value(); }
  bool start_object(std::size_t) override { return deeper(); }
  bool end_object() override {
    --depth_;
    return true;
  }
  // value() is asked before the depth grows, so that an array at the top level is refused, while
  // one inside the object passes.
  bool start_array(std::size_t) override {
    bool ok = value();
    return deeper() && ok;
  }
  bool end_array() override {
    --depth_;
    return true;
  }
  bool key(string_t& k) override {
    // Depth 1 is the inside of the top-level object, since a top-level array has already been
    // refused. The same key in a nested object does not count.
    if (depth_ == 1 && k == want_) found_ = true;
    return true;
  }
  // Marks the text as rejected, so that a key seen before the syntax error does not make found()
  // true.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    rejected_ = true;
    return false;
  }

 private:
  // Anything but an object at the top level is refused at once.
  bool value() {
    if (depth_ == 0) rejected_ = true;
    return !rejected_;
  }
  // Counts the level just entered, so exactly kMaxContentNesting levels pass and one more ends the
  // parse.
  bool deeper() {
    if (++depth_ <= kMaxContentNesting) return true;
    tooDeep_ = rejected_ = true;
    return false;
  }
  std::string_view want_;
  int depth_ = 0;
  bool found_ = false;
  bool rejected_ = false;
  bool tooDeep_ = false;
};

// Empty when the text is such an object; else why not.
std::string checkJsonObjectWith(std::string_view text, std::string_view key,
                                std::string_view what) {
  TopLevelKey check(key);
  // Both halves are needed: the parse may succeed on an object that lacks the key, and the key may
  // appear in a text that breaks off later. A parse stopped for its depth also ends up below,
  // where it gets its own message.
  if (nlohmann::json::sax_parse(text.begin(), text.end(), &check) && check.found()) return {};
  if (check.tooDeep())
    return "is nested deeper than " + std::to_string(kMaxContentNesting) + " levels";
  return "is not " + std::string(what);
}

}  // namespace

// Version 1 bundles carry a CRC-32C widened to 64 bits; the other versions carry hash64. Reader
// and callers go through here for the header and table, while entry data is summed piece by piece
// in checkLayout.
uint64_t bundle::checksum(uint32_t version, const void* data, std::size_t size) {
  return version == 1 ? crc32c(data, size) : hash64(data, size);
}

// ---- writing ----------------------------------------------------------------

bool BundleWriter::add(std::string name, std::string bytes, std::string* err) {
  auto fail = [&](const std::string& why) {
    if (err) *err = why;
    return false;
  };
  // checkLayout holds names to the same two rules, so a name let through here would only yield a
  // bundle that cannot be read back.
  if (!isSafeContentName(name) || name.size() > bundle::kMaxNameLength)
    return fail("entry name " + quote(name) + " is not a safe content path");
  for (auto& e : entries_)
    if (e.first == name) return fail("entry " + quote(name) + " is added twice");
  entries_.emplace_back(std::move(name), std::move(bytes));
  return true;
}

// Sorting by name makes the output independent of the order in which entries were added. Offsets
// in the table count from the start of the data, not of the file, so the table can be built before
// its own size is known.
std::string BundleWriter::build() const {
  std::vector<const std::pair<std::string, std::string>*> order;
  for (auto& e : entries_) order.push_back(&e);
  std::sort(order.begin(), order.end(), [](auto* a, auto* b) { return a->first < b->first; });

  std::string table;
  uint64_t offset = 0;
  for (auto* e : order) {
    put16(table, static_cast<uint16_t>(e->first.size()));
    table += e->first;
    put64(table, offset);
    put64(table, e->second.size());
    put64(table, hash64(e->second));
    offset += e->second.size();
  }
  // One entry with a 5-byte name and 10 bytes of content has a table of 2 + 5 + 24 = 31 bytes, so
  // its data starts 31 bytes after the header and the file ends 10 bytes later.
  const uint64_t dataOffset = bundle::kHeaderSize + table.size();
  std::string out;
  out.reserve(dataOffset + offset);
  out.append(bundle::kMagic, sizeof bundle::kMagic);
  put32(out, bundle::kVersion);
  put32(out, static_cast<uint32_t>(order.size()));
  put64(out, bundle::kHeaderSize);
  put64(out, table.size());
  put64(out, dataOffset);
  put64(out, dataOffset + offset);
  put64(out, hash64(table));
  // This has to be the last header field written, as it covers all that precedes it: the 56 bytes
  // that checkLayout sums again.
  put64(out, hash64(out.data(), out.size()));
  out += table;
  for (auto* e : order) out += e->second;
  return out;
}

bool BundleWriter::writeFile(const std::filesystem::path& file, std::string* err) const {
  std::string why;
  if (!writeFileAtomically(file, build(), why)) {
    if (err) *err = why;
    return false;
  }
  return true;
}

// ---- reading ----------------------------------------------------------------

std::optional<BundleImage> BundleImage::parse(std::string_view bytes, std::string& err) {
  // The image owns its bytes, so a caller's view is copied once. An empty input still gets a
  // one-byte buffer.
  auto copy = std::make_unique_for_overwrite<char[]>(bytes.size() ? bytes.size() : 1);
  if (!bytes.empty()) std::memcpy(copy.get(), bytes.data(), bytes.size());
  return parse(std::move(copy), bytes.size(), err);
}

std::optional<BundleImage> BundleImage::parse(std::unique_ptr<char[]> bytes, std::size_t size,
                                              std::string& err) {
  Layout layout;
  if (!checkLayout(
          bytes.get(), size, [size](std::size_t) { return size; }, layout, err))
    return std::nullopt;
  return assemble(std::move(bytes), size, std::move(layout), err);
}

// available(n) must return how many bytes are in, at least n, or 0 when the read failed. A false
// result with err left empty means that the bytes stopped coming, and the caller gives the reason.
// The order matters: a field is used for sizes or offsets only after the checksum over it has
// matched and its range has been checked. `out` is filled only when everything has passed.
bool BundleImage::checkLayout(const char* p, std::size_t size,
                              const std::function<std::size_t(std::size_t)>& available, Layout& out,
                              std::string& err) {
  // Whether the first n bytes (or the whole file, when shorter) have arrived.
  auto have = [&](uint64_t n) {
    n = std::min<uint64_t>(n, size);
    return n == 0 || available(static_cast<std::size_t>(n)) >= n;
  };
  if (!have(sizeof bundle::kMagic)) return false;
  // Comes before the length check, so that a short file of another kind is called not a bundle;
  // one that has the magic but ends inside the header is called truncated.
  if (size < sizeof bundle::kMagic || std::memcmp(p, bundle::kMagic, sizeof bundle::kMagic) != 0) {
    err = "not a content bundle (it does not start with \"TWBUNDLE\")";
    return false;
  }
  if (size < bundle::kHeaderSize) {
    err = "truncated: " + std::to_string(size) + " bytes, shorter than the " +
          std::to_string(bundle::kHeaderSize) + "-byte header";
    return false;
  }
  if (!have(bundle::kHeaderSize)) return false;
  // The version says which checksum seals the header; a version this build
  // does not know is named only when the newest checksum holds, so that a
  // damaged version field reads as damage.
  const uint64_t stated = get(p + 8, 4);
  const bool known = stated >= bundle::kOldestVersion && stated <= bundle::kVersion;
  const auto version = static_cast<uint32_t>(known ? stated : bundle::kVersion);
  if (bundle::checksum(version, p, 56) != get(p + 56, 8)) {
    err = "damaged: the header checksum does not match";
    return false;
  }
  if (!known) {
    err = "format version " + std::to_string(stated) + ", this build reads versions " +
          std::to_string(bundle::kOldestVersion) + " to " + std::to_string(bundle::kVersion);
    return false;
  }
  const uint64_t count = get(p + 12, 4);
  const uint64_t tableOffset = get(p + 16, 8);
  const uint64_t tableSize = get(p + 24, 8);
  const uint64_t dataOffset = get(p + 32, 8);
  const uint64_t fileSize = get(p + 40, 8);
  // Too few bytes and too many are told apart: the first points to an unfinished copy, the second
  // to data appended or a damaged file.
  if (fileSize > size) {
    err = "truncated: the header gives " + std::to_string(fileSize) + " bytes, the file has " +
          std::to_string(size);
    return false;
  }
  if (fileSize < size) {
    err = "damaged: the header gives " + std::to_string(fileSize) + " bytes, the file has " +
          std::to_string(size) + " (data after the end)";
    return false;
  }
  // Written as a subtraction so that a huge table size cannot wrap around. The first test makes
  // tableOffset equal to the header size, which the file is known to reach, so the difference
  // cannot go below zero.
  if (tableOffset != bundle::kHeaderSize || tableSize > size - tableOffset ||
      dataOffset != tableOffset + tableSize) {
    err = "damaged: the entry table lies outside the file";
    return false;
  }
  // The table's checksum runs over the whole table, so all of it must be in first.
  if (!have(dataOffset)) return false;
  const char* table = p + tableOffset;
  if (bundle::checksum(version, table, tableSize) != get(p + 48, 8)) {
    err = "damaged: the entry table checksum does not match";
    return false;
  }
  // Each record takes at least 2 + 1 + 24 bytes, which bounds the count
  // before anything is reserved for it.
  if (count > tableSize / 27) {
    err = "damaged: " + std::to_string(count) + " entries cannot fit in the table";
    return false;
  }
  const uint64_t dataSize = size - dataOffset;
  std::vector<BundleEntry> entries;
  entries.reserve(count);
  uint64_t at = 0;
  for (uint64_t i = 0; i < count; ++i) {
    // `at` never passes tableSize, as each advance is preceded by a check of what is left, so
    // these differences cannot wrap.
    if (tableSize - at < 2) {
      err = "damaged: entry " + std::to_string(i) + " runs past the table";
      return false;
    }
    const uint64_t nameLen = get(table + at, 2);
    at += 2;
    // The 24 bytes are the three 64-bit fields that follow the name: offset, length and checksum.
    if (nameLen == 0 || nameLen > bundle::kMaxNameLength || tableSize - at < nameLen + 24) {
      err = "damaged: entry " + std::to_string(i) + " runs past the table";
      return false;
    }
    BundleEntry e;
    e.name.assign(table + at, nameLen);
    at += nameLen;
    e.offset = get(table + at, 8);
    e.length = get(table + at + 8, 8);
    e.checksum = get(table + at + 16, 8);
    at += 24;
    if (!isSafeContentName(e.name)) {
      err = "damaged: entry name " + quote(e.name) + " is not a safe content path";
      return false;
    }
    // The offset is tested first, so that the subtraction cannot wrap. With 100 bytes of data,
    // offset 90 and length 20 fail because 20 > 10; adding the two instead could overflow for a
    // huge length and seem to fit.
    if (e.offset > dataSize || e.length > dataSize - e.offset) {
      err = "damaged: entry " + e.name + " lies outside the file";
      return false;
    }
    entries.push_back(std::move(e));
  }
  // The records must use up the table exactly; bytes left over mean that the count and the table
  // disagree.
  if (at != tableSize) {
    err = "damaged: the entry table has " + std::to_string(tableSize - at) + " bytes left over";
    return false;
  }
  // find() searches by halving and needs this order. It also brings equal names side by side, so
  // the loop below need only compare neighbours.
  std::sort(entries.begin(), entries.end(),
            [](const BundleEntry& a, const BundleEntry& b) { return a.name < b.name; });
  for (size_t i = 1; i < entries.size(); ++i) {
    if (entries[i].name == entries[i - 1].name) {
      err = "damaged: entry " + entries[i].name + " appears twice";
      return false;
    }
  }
  // In file order, each entry taken in as far as the read has come.
  std::vector<const BundleEntry*> byOffset;
  byOffset.reserve(entries.size());
  // These point into `entries`, which must therefore not be reordered or moved until the checksums
  // are done.
  for (auto& e : entries) byOffset.push_back(&e);
  std::stable_sort(
      byOffset.begin(), byOffset.end(),
      [](const BundleEntry* a, const BundleEntry* b) { return a->offset < b->offset; });
  for (const BundleEntry* e : byOffset) {
    uint32_t crc = 0;
    Hash64Stream hash;
    uint64_t from = dataOffset + e->offset;
    const uint64_t end = from + e->length;
    while (from < end) {
      // Asks for just one byte more than has been summed and takes whatever has arrived. With an
      // entry spanning 1000 to 300000 and 262144 bytes in, the first pass sums 261144 bytes and a
      // later one the rest.
      std::size_t ready = available(static_cast<std::size_t>(from + 1));
      if (ready <= from) return false;
      const uint64_t until = std::min<uint64_t>(ready, end);
      const auto n = static_cast<std::size_t>(until - from);
      if (version == 1)
        crc = crc32c(p + from, n, crc);
      else
        hash.update(p + from, n);
      from = until;
    }
    // An entry of length zero skips the loop, and the checksum of no bytes is compared.
    const uint64_t sum = version == 1 ? crc : hash.digest();
    if (sum != e->checksum) {
      err = "damaged: the checksum of entry " + e->name + " does not match";
      return false;
    }
  }
  out.version = version;
  out.dataOffset = static_cast<std::size_t>(dataOffset);
  out.entries = std::move(entries);
  return true;
}

std::optional<BundleImage> BundleImage::assemble(std::unique_ptr<char[]> bytes, std::size_t size,
                                                 Layout layout, std::string& err) {
  // The structured entries must load later, so a bundle that passes here
  // never fails halfway through opening one of its scenes for want of a file.
  BundleImage img;
  img.data_ = std::move(bytes);
  img.size_ = size;
  img.dataOffset_ = layout.dataOffset;
  img.version_ = layout.version;
  img.entries_ = std::move(layout.entries);
  for (auto& e : img.entries_) {
    const bool scene = e.name.starts_with("scenes/");
    const bool templ = e.name.starts_with("templates/");
    if ((scene && !isDirectJson(e.name, "scenes/")) ||
        (templ && !isDirectJson(e.name, "templates/"))) {
      err = "damaged: entry " + e.name + " is not a .json file directly in its folder";
      return std::nullopt;
    }
    if (scene || templ) {
      std::string why = checkJsonObjectWith(img.bytes(e), scene ? "objects" : "object",
                                            scene ? "a scene (a JSON object with \"objects\")"
                                                  : "a template (a JSON object with \"object\")");
      if (!why.empty()) {
        err = "damaged: entry " + e.name + " " + why;
        return std::nullopt;
      }
      continue;
    }
    if (e.name.ends_with(".gltf") || e.name.ends_with(".glb")) {
      // A model the glTF parser cannot take safely would fail (or worse) on
      // opening the scene that uses it: refused here, like a deep scene.
      std::string why = modelFileProblem(img.bytes(e));
      if (!why.empty()) {
        err = "damaged: entry " + e.name + " is " + why;
        return std::nullopt;
      }
      continue;
    }
    if (e.name != "assets.json") continue;
    std::string_view text = img.bytes(e);
    auto j = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
      err = "damaged: entry assets.json is not a JSON object";
      return std::nullopt;
    }
    for (auto& [kind, list] : j.items()) {
      if (!list.is_object()) {
        err = "damaged: assets.json: " + kind + " is not an object of asset names";
        return std::nullopt;
      }
      for (auto& [name, path] : list.items()) {
        if (path.is_null() || path.is_object()) continue;  // no file, or inline JSON
        if (!path.is_string() || !img.find(path.get<std::string>())) {
          err = "damaged: assets.json: " + kind + " " + name +
                " names a file the bundle does not hold";
          return std::nullopt;
        }
      }
    }
  }
  return img;
}

// Reads and checks in one pass: checkLayout asks for bytes, `available` reads them through the
// ChunkReader, and steps are reported along the way. The filled buffer then moves into the image
// without a copy. Errors come back with the file's name in front.
std::optional<BundleImage> BundleImage::readFile(const std::filesystem::path& file,
                                                 std::string& err, int steps,
                                                 const std::function<bool(int)>& onStep) {
  const std::string prefix = "content bundle " + file.string() + ": ";
  std::string why;
  auto f = openForRead(file, why);
  if (!f) {
    err = prefix + why;
    return std::nullopt;
  }
  // The checks read each piece right after it has come in, while it is still
  // in the cache: a second pass over the whole file from memory would cost
  // as much again as the read.
  constexpr std::size_t kChunk = 256 * 1024;
  ChunkReader chunks(*f, steps, kChunk, onStep);
  bool readOk = true;
  // Reads in whole chunks until n bytes, or the entire file if shorter, are in. It may return more
  // than was asked for, and 0 tells checkLayout to give up. After one failure no more reads are
  // tried.
  auto available = [&](std::size_t n) -> std::size_t {
    while (readOk && chunks.ready() < n && chunks.ready() < f->size)
      readOk = chunks.until(std::min(chunks.ready() + kChunk, f->size));
    return readOk && chunks.ready() >= std::min(n, f->size) ? chunks.ready() : 0;
  };
  Layout layout;
  bool laidOut = checkLayout(f->data.get(), f->size, available, layout, why);
  // Steps not yet told (an empty file has all of them at once).
  if (laidOut && readOk) readOk = chunks.until(f->size);
  if (!laidOut || !readOk || chunks.ready() != f->size) {
    // A finding of the layout check goes first. It is empty when the read itself stopped, and then
    // the reader's error says why.
    err = prefix + (!why.empty()              ? why
                    : !chunks.error().empty() ? chunks.error()
                                              : std::string("cancelled"));
    return std::nullopt;
  }
  const std::size_t size = f->size;
  auto img = assemble(std::move(f->data), size, std::move(layout), why);
  if (!img) err = prefix + why;
  return img;
}

// Finds the first entry whose name is not less than the one asked for, which is either the match
// or proof that there is none. Returns null in the latter case; the pointer is into entries_ and
// lasts no longer than they do.
const BundleEntry* BundleImage::find(std::string_view name) const {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), name,
                             [](const BundleEntry& e, std::string_view n) { return e.name < n; });
  return it != entries_.end() && it->name == name ? &*it : nullptr;
}

// A view into the image's own buffer, valid only as long as that buffer is. It stays in range
// because checkLayout has bounded each offset and length.
std::string_view BundleImage::bytes(const BundleEntry& e) const {
  return {data_.get() + dataOffset_ + e.offset, static_cast<size_t>(e.length)};
}

// Both lists are sorted by name, so entries are compared pair by pair. Offsets are ignored: two
// bundles that place the same entries differently are equal.
bool BundleImage::sameContent(const BundleImage& a, const BundleImage& b) {
  if (a.entries_.size() != b.entries_.size()) return false;
  for (std::size_t i = 0; i < a.entries_.size(); ++i) {
    const BundleEntry& x = a.entries_[i];
    const BundleEntry& y = b.entries_[i];
    // Checksums of different versions are different sums of the same bytes.
    if (x.name != y.name || x.length != y.length ||
        (a.version_ == b.version_ && x.checksum != y.checksum))
      return false;
    // The checksums only give an early no; equal content is decided by the bytes.
    if (a.bytes(x) != b.bytes(y)) return false;
  }
  return true;
}

bool isBundleScenePath(std::string_view entryName) {
  return isDirectJson(entryName, "scenes/");
}

// Drops the folder and the last extension: "scenes/cave.json" gives "cave" and
// "scenes/cave.v2.json" gives "cave.v2". The dot is sought after the slash, so a dot in a folder
// name does not cut anything.
std::string sceneNameOfPath(std::string_view scenePath) {
  size_t slash = scenePath.rfind('/');
  std::string_view file = slash == std::string_view::npos ? scenePath : scenePath.substr(slash + 1);
  size_t dot = file.rfind('.');
  return std::string(dot == std::string_view::npos ? file : file.substr(0, dot));
}

}  // namespace tw
