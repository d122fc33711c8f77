#include "game/content/DLC.h"

#include "engine/core/Log.h"
#include "engine/net/WebRequest.h"
#include "engine/runtime/Engine.h"
#include "game/content/ContentPaths.h"
#include "game/content/DLCLibrary.h"

namespace tw::game {
namespace fs = std::filesystem;

void DLC::Init(const std::string& dlcName, const std::string& dlcUrl) {
  if (Text* t = nameText.get()) t->text = dlcName;
  bundleUrl = dlcUrl;
  cacheFile_ = cacheFilePath(cacheFolder(engine().platform()), libraryFileName(dlcUrl), "DLC");
  filePath = cacheFile_.string();
  std::error_code ec;
  bool cached = !cacheFile_.empty() && fs::is_regular_file(cacheFile_, ec);
  if (Image* bg = backGround.get()) bg->color = cached ? downloadedColor : availableColor;
  if (Slider* s = progressBar.get()) s->setValue(cached ? 1.0f : 0.0f);
  if (Button* b = downloadButton.get()) b->interactable = !cached;
}

void DLC::Download() {
  startRoutine(StartDownLoad());
}

Routine DLC::StartDownLoad() {
  if (Button* b = downloadButton.get()) b->interactable = false;
  if (cacheFile_.empty()) {
    Log::error("DLC: no cache file for " + bundleUrl + "; not downloading");
  } else if (isDownloadAddress(bundleUrl, "DLC")) {
    WebRequestOptions options;
    options.saveTo = cacheFile_;  // temporary name until the whole body is in
    auto request = std::make_unique<WebRequest>(bundleUrl, options);
    while (!request->isDone() && request->error().empty()) {
      if (Slider* s = progressBar.get()) s->setValue(request->progress());
      co_await NextFrame{};
    }
    if (!request->error().empty()) Log::error(request->error());
  }
  if (DLCLibrary* lib = DLCLibrary::main.get())
    lib->ShowDLC();
  else
    Log::error("DLC: no content library to show the download in");
}

}  // namespace tw::game
