#pragma once
// The files seam on Android. The engine reads plain files, as on the
// desktop; the APK holds its content as assets under install/ (the shipped
// assets/ folder, the packed bundles in content/, the fonts in fonts/) with
// their list in install/files.txt. At start the content is unpacked into the
// app's internal storage, again whenever the APK's list differs from the
// unpacked one's (a new version was installed).
#include <filesystem>
#include <optional>
#include <string>

namespace tw::android {

struct AppFolders {
  std::filesystem::path install;  // the unpacked content; the working folder
  std::filesystem::path data;     // the games' persistent data (--data-dir)
};

// Null with the reason in `err` when the content cannot be unpacked (no
// internal storage, a full disk, a damaged APK); a half-done unpack is
// repeated at the next start.
std::optional<AppFolders> prepareFolders(std::string& err);

}  // namespace tw::android
