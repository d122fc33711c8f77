#pragma once
// The files seam on Android. The engine reads plain files, as on the
// desktop; the APK holds its content as assets under install/ (the shipped
// assets/ folder, the packed bundles in content/, the fonts in fonts/) with
// their list in install/files.txt. At start the content is unpacked into the
// app's internal storage, again whenever the APK's list differs from the
// unpacked one's (a new version was installed).
// Portable apart from the APK behind SDL_RWFromFile, so the desktop tests it.
#include <filesystem>
#include <optional>
#include <string>

namespace tw::android {

struct AppFolders {
  std::filesystem::path install;  // the unpacked content; the working folder
  std::filesystem::path data;     // the games' persistent data (--data-dir)
};

// Unpacks into `internal` (the app's internal storage) what `assets` (the
// APK's asset root: "" in the app, where SDL reads relative names from the
// APK; a folder ending in '/' elsewhere) holds under install/. Null with the
// reason in `err` when that fails (a full disk, a damaged APK, a listed path
// that would leave the folder); a half-done unpack is repeated at the next
// start, since the list is written last.
std::optional<AppFolders> prepareFolders(const std::filesystem::path& internal,
                                         const std::string& assets, std::string& err);

}  // namespace tw::android
