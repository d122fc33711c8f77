/*
 * Turns the content packed in the APK into plain files, and does no copying when the unpacked list
 * already equals the APK's byte for byte. prepareFolders drives the work: it reads the APK's list,
 * compares it, parses it, clears the install folder, then takes each entry through memory from
 * readAsset to writeFile. The helpers share no state and report failure as false; the reason
 * reaches the caller through `err`, set by parseList or by prepareFolders itself.
 */
#include "apps/android/src/AndroidFiles.h"

#include <SDL.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace tw::android {
namespace {

namespace fs = std::filesystem;

constexpr const char* kList = "install/files.txt";

// An asset of the APK, whole (SDL reads relative paths from the APK's assets).
bool readAsset(const std::string& name, std::string& out) {
  SDL_RWops* rw = SDL_RWFromFile(name.c_str(), "rb");
  if (!rw) return false;
  // prepareFolders passes the same string for each entry, so the previous asset's bytes must go
  // first.
  out.clear();
  char buf[65536];
  size_t n;
  while ((n = SDL_RWread(rw, buf, 1, sizeof buf)) > 0) out.append(buf, n);
  SDL_RWclose(rw);
  return true;
}

// A listed path stays inside the install folder: relative, no "..", no
// empty or "." parts.
bool safeRelative(const std::string& p) {
  // The trailing slash needs its own test: getline yields no empty last part for "fonts/", so the
  // loop below would accept it.
  if (p.empty() || p.front() == '/' || p.back() == '/') return false;
  std::istringstream parts(p);
  std::string part;
  while (std::getline(parts, part, '/'))
    if (part.empty() || part == "." || part == "..") return false;
  return true;
}

struct Entry {
  uint64_t size;
  std::string path;
};

// "twinform-files 1 STAMP", then "SIZE PATH" a line.
bool parseList(const std::string& text, std::vector<Entry>& out, std::string& err) {
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line.rfind("twinform-files 1 ", 0) != 0) {
    err = std::string(kList) + " is not a file list of this version";
    return false;
  }
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    size_t space = line.find(' ');
    Entry e{};
    std::string size = line.substr(0, space);
    // A line without a space gets an empty path, which safeRelative refuses below. "12 a b.txt"
    // gives size 12 and path "a b.txt", since only the first space separates.
    e.path = space == std::string::npos ? "" : line.substr(space + 1);
    if (size.empty() || size.find_first_not_of("0123456789") != std::string::npos ||
        !safeRelative(e.path)) {
      err = std::string(kList) + ": a malformed line: " + line;
      return false;
    }
    e.size = std::stoull(size);
    out.push_back(std::move(e));
  }
  return true;
}

bool writeFile(const fs::path& file, const std::string& bytes) {
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  fs::path tmp = file;
  // The bytes go to a side file first, so an interrupted write never leaves a partial file under
  // the final name. The inner scope closes the stream before the rename.
  tmp += ".part";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.good()) return false;
  }
  fs::rename(tmp, file, ec);
  return !ec;
}

}  // namespace

std::optional<AppFolders> prepareFolders(const fs::path& internal, const std::string& assets,
                                         std::string& err) {
  AppFolders f{internal / "install", internal / "data"};
  std::error_code ec;
  fs::create_directories(f.data, ec);
  if (!fs::is_directory(f.data, ec)) {
    err = "cannot make " + f.data.string();
    return std::nullopt;
  }
  std::string list;
  if (!readAsset(assets + kList, list)) {
    err = std::string("the APK holds no ") + kList;
    return std::nullopt;
  }
  std::string unpacked;
  {
    // On a first start the file does not open and `unpacked` stays empty.
    std::ifstream in(f.install / "files.txt", std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    unpacked = s.str();
  }
  if (unpacked == list) return f;
  std::vector<Entry> entries;
  // Parsing comes before the removal, so a malformed list leaves the earlier unpacked content in
  // place.
  if (!parseList(list, entries, err)) return std::nullopt;
  // The list goes last: until it is written, the next start unpacks again.
  fs::remove_all(f.install, ec);
  std::string bytes;
  for (const Entry& e : entries) {
    // readAsset returns true once the asset opens, so the size comparison is what catches a read
    // that ended early.
    if (!readAsset(assets + "install/" + e.path, bytes) || bytes.size() != e.size) {
      err = "the APK's install/" + e.path + " is missing or not " + std::to_string(e.size) +
            " bytes long";
      return std::nullopt;
    }
    if (!writeFile(f.install / e.path, bytes)) {
      err = "cannot write " + (f.install / e.path).string() + " (is the storage full?)";
      return std::nullopt;
    }
  }
  if (!writeFile(f.install / "files.txt", list)) {
    err = "cannot write " + (f.install / "files.txt").string();
    return std::nullopt;
  }
  return f;
}

}  // namespace tw::android
