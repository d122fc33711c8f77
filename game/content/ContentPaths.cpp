#include "game/content/ContentPaths.h"

#include <cmath>
#include <system_error>

#include "engine/content/BundleFormat.h"
#include "engine/core/Log.h"
#include "engine/net/PartialFiles.h"
#include "engine/net/SafeNames.h"
#include "engine/platform/Platform.h"
#include "game/content/DLC.h"

namespace tw::game {
namespace fs = std::filesystem;

namespace {
// Without a "/" the whole text is the segment; with one at the very end the segment is empty.
std::string_view lastSegment(std::string_view url) {
  size_t slash = url.rfind('/');
  return slash == std::string_view::npos ? url : url.substr(slash + 1);
}
std::string_view beforeQuery(std::string_view url) {
  return url.substr(0, url.find('?'));
}
}  // namespace

fs::path cacheFolder(const Platform& p) {
  if (p.platform() == RuntimePlatform::Android) return p.persistentDataPath() / "DLC";
  return p.appDataPath() / "DLC";
}

bool ensureCacheFolder(const fs::path& folder) {
  std::error_code ec;
  if (fs::is_directory(folder, ec)) {
    // What downloads of killed runs left half written goes before new ones start.
    removeStalePartials(folder);
    return true;
  }
  fs::create_directories(folder, ec);
  if (ec || !fs::is_directory(folder)) {
    Log::error("cannot create the content cache folder " + folder.string() + ": " + ec.message());
    return false;
  }
  return true;
}

std::string loaderFileName(std::string_view url) {
  std::string_view seg = lastSegment(url);
  size_t dot = seg.rfind('.');
  return std::string(dot == std::string_view::npos ? seg : seg.substr(0, dot));
}

std::string libraryFileName(std::string_view url) {
  return std::string(lastSegment(beforeQuery(url)));
}

// Cutting matters when the query holds a "/" or a ".": "a/game.bundle?v=1.2" gives "game" when
// cut, but "game.bundle?v=1" when not.
std::string launchFileName(std::string_view url, bool cutQuery) {
  return loaderFileName(cutQuery ? beforeQuery(url) : url);
}

fs::path cacheFilePath(const fs::path& folder, std::string_view name, std::string_view who) {
  std::string err;
  fs::path p = safeCachePath(folder, name, &err);
  if (p.empty()) Log::error(std::string(who) + ": " + err + "; nothing is written");
  return p;
}

bool isDownloadAddress(std::string_view url, std::string_view who) {
  if (isAllowedListAddress(url)) return true;
  // A short, printable part of it: the address may be anything.
  std::string shown;
  for (char c : url.substr(0, 120)) {
    auto u = static_cast<unsigned char>(c);
    shown += (u < 0x20 || u == 0x7f) ? '?' : c;
  }
  if (url.size() > 120) shown += "...";
  Log::error(std::string(who) + ": \"" + shown +
             "\" is not downloaded: only http and https addresses are");
  return false;
}

std::vector<ContentListEntry> parseContentList(std::string_view text, size_t maxEntries) {
  static constexpr std::string_view kMarker = "<url>";
  std::vector<ContentListEntry> out;
  size_t pos = 0;
  int lineNo = 0;
  while (pos <= text.size()) {
    if (out.size() >= maxEntries) {
      // Line breaks left at the end do not count as more entries, so a list of exactly
      // `maxEntries` lines gives no warning.
      if (text.find_first_not_of("\r\n", pos) != std::string_view::npos)
        Log::warning("content list: more than " + std::to_string(maxEntries) +
                     " entries; only the first " + std::to_string(maxEntries) +
                     " are read (content.listMaxEntries)");
      break;
    }
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    // For a last line without a line feed, `end` is the text's size, so `pos` passes it and the
    // loop ends.
    pos = end + 1;
    // Counted before empty lines are skipped, so the numbers in the log match those of a text
    // editor.
    ++lineNo;
    // A list saved with CR LF would otherwise leave "\r" on every address.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    size_t first = line.find(kMarker);
    if (first == std::string_view::npos) {
      Log::warning("content list line " + std::to_string(lineNo) + " has no <url> marker; skipped");
      continue;
    }
    std::string_view rest = line.substr(first + kMarker.size());
    // Without a second marker find returns npos and the whole rest is the address.
    std::string_view url = rest.substr(0, rest.find(kMarker));
    if (!isAllowedListAddress(url)) {
      Log::error("content list line " + std::to_string(lineNo) +
                 ": only http and https addresses are accepted from a list; skipped");
      continue;
    }
    out.push_back({std::string(line.substr(0, first)), std::string(url)});
  }
  return out;
}

// 0.125 becomes 12.5 and gives 12, while 0.375 becomes 37.5 and gives 38.
int percentOf(double progress) {
  // nearbyint follows the default rounding mode, which sends halves to even.
  return static_cast<int>(std::nearbyint(progress * 100.0));
}

std::string percentText(int percent) {
  return std::to_string(percent) + "%";
}

std::string sceneNameOfPath(std::string_view path) {
  return fs::path(std::string(path)).stem().string();
}

// Reads the file by itself, apart from the bundle manager, so that a refusal for another reason is
// not taken for damage.
bool isDamagedBundle(const fs::path& file) {
  std::string err;
  return !BundleImage::readFile(file, err).has_value();
}

// A file that is already gone sets no error code, so it is logged as deleted too.
void discardUnloadable(const fs::path& file, std::string_view who) {
  std::error_code ec;
  fs::remove(file, ec);
  if (ec)
    Log::error(std::string(who) + ": cannot delete the unloadable cached bundle " + file.string() +
               ": " + ec.message());
  else
    Log::info(std::string(who) + ": deleted the unloadable cached bundle " + file.string() +
              " so that it is downloaded again");
}

}  // namespace tw::game
