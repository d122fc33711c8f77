#pragma once
// What the loader, the launch buttons and the content library share: the
// cache folder, the rules that turn a bundle address into a cache file name,
// the content list format, and loading a cached bundle that may be damaged.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include "game/content/DLC.h"

namespace tw {
class Platform;
}  // namespace tw

namespace tw::game {

// <persistent data>/DLC on Android, <app data>/DLC elsewhere; never the
// install folder.
std::filesystem::path cacheFolder(const Platform& platform);
// Creates the folder when missing, or removes the partial downloads that
// ended runs left in it; false with one error line when it cannot be made.
bool ensureCacheFolder(const std::filesystem::path& folder);

// The loader's rule: the text after the last "/", without everything from
// its last "." on. A query is not cut first, so an extension before it goes
// with it.
std::string loaderFileName(std::string_view url);
// The library's rule: the address up to the first "?", its text after the
// last "/", extension kept.
std::string libraryFileName(std::string_view url);
// The launch buttons' rule: with `cutQuery`, the address up to the first
// "?", then the loader's rule.
std::string launchFileName(std::string_view url, bool cutQuery);

// folder/name, or an empty path and one error line naming `who` when the
// name is not a plain file name inside the folder.
std::filesystem::path cacheFilePath(const std::filesystem::path& folder, std::string_view name,
                                    std::string_view who);

// Whether `url` may be downloaded: an http or https address with a host,
// wherever it came from (a setting, a scene, a list, a script). Other
// schemes (file: above all, which would copy any local file into the cache)
// are refused with one error line naming `who`.
bool isDownloadAddress(std::string_view url, std::string_view who);

// One line of a content list: "NAME<url>ADDRESS[<url>ignored]".
struct ContentListEntry {
  std::string name;
  std::string url;
};
// Lines end at a line feed, a carriage return before it is dropped, empty
// lines are skipped. A line without the marker is skipped with one warning;
// an address that is not http or https is refused with one error line, since
// the list comes from outside. Past `maxEntries` entries the rest is not
// read, with one warning.
std::vector<ContentListEntry> parseContentList(std::string_view text, size_t maxEntries = SIZE_MAX);

// Per cent of a progress from 0 to 1, halves to the even whole number.
int percentOf(double progress);
// "12%".
std::string percentText(int percent);
// "scenes/QEN_MainMenu.json" -> "QEN_MainMenu".
std::string sceneNameOfPath(std::string_view path);

// Raises a flag for as long as it lives: a load routine's "under way" mark,
// which must come down also when the routine is stopped before its end (its
// object deactivated or destroyed), or every later run would wait for ever.
class RaisedFlag {
 public:
  explicit RaisedFlag(bool& flag) : flag_(flag) { flag_ = true; }
  ~RaisedFlag() { flag_ = false; }
  RaisedFlag(const RaisedFlag&) = delete;
  RaisedFlag& operator=(const RaisedFlag&) = delete;

 private:
  bool& flag_;
};

// After a cached bundle failed to load (the bundle manager has logged the
// error naming the file): true when the file itself is damaged (not a
// bundle, truncated, a bad checksum). False when it is whole and was refused
// for another reason, which is a scene name already known from another
// source: its scenes open already, and the file is kept.
bool isDamagedBundle(const std::filesystem::path& file);
// Deletes a damaged cached bundle so that the next start downloads it again.
// Logs what it did.
void discardUnloadable(const std::filesystem::path& file, std::string_view who);

}  // namespace tw::game
