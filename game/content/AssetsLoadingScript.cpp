#include "game/content/AssetsLoadingScript.h"

#include <memory>

#include "engine/content/BundleManager.h"
#include "engine/core/AppSettings.h"
#include "engine/core/Log.h"
#include "engine/core/SettingsStore.h"
#include "engine/net/WebRequest.h"
#include "engine/platform/Platform.h"
#include "engine/runtime/Engine.h"
#include "engine/scene/GameObject.h"
#include "game/content/ContentPaths.h"
#include "game/core/Variant.h"

namespace tw::game {
namespace fs = std::filesystem;

std::shared_ptr<BundleSource> AssetsLoadingScript::assetBundle;

void AssetsLoadingScript::resetStatics() {
  assetBundle.reset();
}

void AssetsLoadingScript::onStart() {
  if (dlcUrl.empty()) dlcUrl = engine().settings().get("content.bundle.Qenmara");
  // With neither condition met nothing starts here; the chain then waits for a call such as
  // LoadDLCButton.
  if (loadOnStart || engine().prefs().getInt(keys::loaderFirstTime) == 1) startRoutine(LoadDLC());
}

void AssetsLoadingScript::LoadDLCButton() {
  startRoutine(LoadDLC());
}
void AssetsLoadingScript::StartDisclaimer() {
  startRoutine(Start_Disclaimer());
}

void AssetsLoadingScript::showSlider(bool on) {
  if (Slider* s = progressSlider.get()) s->gameObject().setActive(on);
}

Routine AssetsLoadingScript::LoadDLC() {
  // Click listeners accumulate, so a second run may start while one loads.
  while (loadBusy_) co_await NextFrame{};
  RaisedFlag busy(loadBusy_);
  fs::path folder = cacheFolder(engine().platform());
  dlcPath = folder.string();
  ensureCacheFolder(folder);
  sceneNames.clear();
  auto& bundles = engine().system<BundleManager>();
  if (assetBundle) {
    bundles.unload(assetBundle.get(), kHolder);
    assetBundle.reset();
  }
  // An empty address names the folder itself and goes on to the download,
  // which reports it.
  fs::path file =
      dlcUrl.empty() ? folder / "" : cacheFilePath(folder, loaderFileName(dlcUrl), kHolder);
  filePath = file.string();
  cacheFile_ = dlcUrl.empty() ? fs::path() : file;
  if (file.empty()) co_return;  // no usable cache file: a download could write nowhere
  std::error_code ec;
  downloaded = !dlcUrl.empty() && fs::is_regular_file(file, ec);
  bool unloadable = false;
  if (downloaded) {
    std::shared_ptr<BundleLoadOperation> op = bundles.loadAsync(file, kHolder);
    co_await WaitUntilDone{op.get()};
    if (op->bundle()) {
      assetBundle = op->bundle();
      for (const std::string& p : assetBundle->scenePaths()) sceneNames.push_back(p);
    } else if (isDamagedBundle(file)) {
      discardUnloadable(file, kHolder);
      downloaded = false;
      unloadable = true;
    } else {
      Log::warning(std::string(kHolder) + ": " + filePath +
                   " is whole but its scenes are known already; going on with those");
    }
  }
  Log::info(filePath);
  showSlider(false);
  if (downloaded) {
    // One set of instructions and one bar, however many runs were queued.
    if (!disclaimerStarted_) {
      disclaimerStarted_ = true;
      startRoutine(Start_Disclaimer());
    }
  } else if (unloadable && redownloaded_) {
    Log::error(std::string(kHolder) + ": the downloaded bundle " + filePath +
               " does not load either; giving up");
  } else {
    if (unloadable) redownloaded_ = true;
    Download();
  }
}

// Offline, the whole chain is tried again after 2 seconds, not just the transfer, so the cache is
// checked anew each time.
void AssetsLoadingScript::Download() {
  if (engine().platform().isNetworkReachable())
    startRoutine(StartDownLoad());
  else
    callLater("DisableInternetPanel", 2);
}

// This is the retry step of the offline case: it goes back to the cache check and leaves the
// panels as they are.
void AssetsLoadingScript::DisableInternetPanel() {
  startRoutine(LoadDLC());
}

Routine AssetsLoadingScript::StartDownLoad() {
  if (dlcUrl.empty()) {
    Log::info("Dlc url is empty");
    co_return;
  }
  if (cacheFile_.empty()) {
    Log::error(std::string(kHolder) + ": no cache file for " + dlcUrl + "; not downloading");
    co_return;
  }
  if (!isDownloadAddress(dlcUrl, kHolder)) co_return;
  if (GameObject* p = downloadingPanel.get()) p->setActive(true);
  showSlider(true);
  for (;;) {
    WebRequestOptions options;
    options.saveTo = cacheFile_;  // written under a temporary name, renamed when whole
    options.keepPartial = true;
    options.resumeFrom = std::move(partial_);
    auto request = std::make_unique<WebRequest>(dlcUrl, options);
    while (!request->isDone()) {
      if (Slider* s = progressSlider.get()) s->setValue(request->progress());
      co_await NextFrame{};
      if (!engine().platform().isNetworkReachable()) {
        callLater("DisableInternetPanel", 2);
        request->abort();
        co_return;
      }
      Log::info("Loading Scene");
    }
    if (request->error().empty()) {
      retryDelay_.reset();
      if (Text* t = ShowText.get()) t->text.clear();
      showSlider(false);
      startRoutine(LoadDLC());
      break;
    }
    Log::error(request->error());
    // A missing file or a refused address stays so: the loader goes no
    // further. A transfer that broke off (its server gone for a moment, a
    // stall) is tried again, for the rest of what it lacks.
    if (!request->retryable()) break;
    partial_ = request->takePartial();
    const double wait = retryDelay_.next();
    const std::string why =
        "The download failed; trying again in " + std::to_string(static_cast<int>(wait)) + " s";
    Log::info(std::string(kHolder) + ": " + why);
    if (Text* t = ShowText.get()) t->text = why;
    co_await WaitSeconds{wait};
    if (!engine().platform().isNetworkReachable()) {
      // The offline retry takes over, and finds what arrived kept.
      callLater("DisableInternetPanel", 2);
      co_return;
    }
  }
  if (GameObject* p = downloadingPanel.get()) p->setActive(false);
}

Routine AssetsLoadingScript::Start_Disclaimer() {
  co_await WaitSeconds{1};
  StartLoading();
  co_await WaitSeconds{5};
}

void AssetsLoadingScript::StartLoading() {
  Image* bar = FillBar.get();
  if (bar) bar->setFillAmount(0);
  if (Instructions.empty()) {
    // Nothing to step through: the bar shows full at once.
    incrementvalue = 1;
    if (bar) bar->setFillAmount(1);
  } else {
    // Each instruction stays for 2 seconds and barset runs every 0.1 seconds, which makes 20 steps
    // per instruction. With 5 instructions a step is 1/100 and the bar is full after about 10
    // seconds. The empty case is kept apart because it would divide by zero.
    incrementvalue = 1.0f / (static_cast<float>(Instructions.size()) * 20.0f);
  }
  startRoutine(waitforchange());
  callRepeating("barset", 0.1, 0.1);
}

void AssetsLoadingScript::barset() {
  if (Image* bar = FillBar.get()) bar->setFillAmount(bar->fillAmount() + incrementvalue);
}

// Shows one instruction per run and starts itself for the next, with `i` carrying the position
// between runs. Three instructions appear at 0, 2 and 4 seconds; the last run then waits 2 + 2
// seconds, so the menu opens at about 8. With no instructions only the final 2 seconds pass.
Routine AssetsLoadingScript::waitforchange() {
  const int n = static_cast<int>(Instructions.size());
  if (i >= 0 && i < n) {
    if (Text* t = ShowText.get()) t->text = Instructions[static_cast<size_t>(i)];
    ++i;
    co_await WaitSeconds{2};
    if (i < n) {
      startRoutine(waitforchange());
      co_return;
    }
  }
  co_await WaitSeconds{2};
  engine().loadScene("MainMenu");
}

}  // namespace tw::game
