#include "game/content/LaunchButton.h"

#include <system_error>

#include "engine/core/AppSettings.h"
#include "engine/core/Log.h"
#include "engine/core/SettingsStore.h"
#include "engine/net/WebRequest.h"
#include "engine/platform/Platform.h"
#include "engine/runtime/Engine.h"
#include "engine/scene/GameObject.h"
#include "game/content/ButtonExtension.h"
#include "game/content/ContentPaths.h"
#include "game/host/SendMsgAndroidUtil.h"

namespace tw::game {
namespace fs = std::filesystem;

namespace {
template <class V>
constexpr std::string_view downloadedKey() {
  return isGameOne<V> ? keys::qenmara : keys::zyrvane;
}
}  // namespace

template <class V>
std::shared_ptr<BundleSource> LaunchButtonT<V>::assetBundle;

template <class V>
void LaunchButtonT<V>::onStart() {
  if (dlcUrl.empty())
    dlcUrl = engine().settings().get("content.bundle." + std::string(V::kContentName));
  if constexpr (isGameOne<V>)
    setLoadingText(false);
  else
    progressSliderValue = 0;
}

template <class V>
void LaunchButtonT<V>::setLoadingText(bool on) {
  if (Text* t = loadingText.get()) t->setEnabled(on);
}

template <class V>
void LaunchButtonT<V>::setPanel(const Ref<GameObject>& panel, bool on) {
  if (GameObject* p = panel.get()) p->setActive(on);
}

template <class V>
void LaunchButtonT<V>::onUpdate() {
  if (checkIsDownloading) {
    if (!engine().platform().isNetworkReachable()) {
      if (GameObject* p = internetPanel.get(); p && !p->activeSelf()) p->setActive(true);
    } else {
      if (GameObject* p = internetPanel.get(); p && p->activeSelf()) p->setActive(false);
      if (Slider* s = progressSlider.get()) s->setValue(progressSliderValue);
      if (Text* t = percentageText.get()) t->text = percentText(percenTage);
    }
  } else if (assetbundleLoading_ && assetbundleLoading_->progress() <= 1) {
    float p = assetbundleLoading_->progress();
    if (Text* t = loadingText.get()) t->text = "Loading...";
    if (Slider* s = progressSlider.get()) s->setValue(p);
    if (Text* t = percentageText.get()) t->text = percentText(percentOf(p));
  }
  if (checkIsFileDownloaded) completeDownload();
  if (loadingMenuScene_) {
    Slider* s = progressSlider.get();
    Text* t = percentageText.get();
    if (s && t) {
      float p = loadingMenuScene_->progress();
      s->setValue(p);
      t->text = percentText(percentOf(p));
    } else {
      Log::info("Async not loaded!");
    }
  }
}

template <class V>
void LaunchButtonT<V>::completeDownload() {
  if constexpr (isGameOne<V>) {
    setLoadingText(false);
    engine().prefs().setInt(downloadedKey<V>(), 1);
    StopDownload();
  } else {
    engine().prefs().setInt(downloadedKey<V>(), 1);
    // Raised without a download of ours (a script can), the flag finds the
    // game's own cache file.
    if (cacheFile_.empty()) setPaths(launchFileName(dlcUrl, isDropBox));
    std::error_code ec;
    if (cacheFile_.empty() || !fs::is_regular_file(cacheFile_, ec)) {
      if (!cacheFile_.empty())
        Log::error(std::string(kHolder) + ": no downloaded bundle at " + cacheFile_.string() +
                   "; the game is not downloaded");
      engine().prefs().setInt(downloadedKey<V>(), 0);
      StopDownload();
      return;
    }
    auto& bundles = engine().template system<BundleManager>();
    if (assetBundle) bundles.unload(assetBundle.get(), kHolder);
    assetBundle = bundles.load(cacheFile_, kHolder);
    assetbundleLoading_.reset();
    if (assetBundle || !isDamagedBundle(cacheFile_)) {
      if (assetBundle)
        for (const std::string& p : assetBundle->scenePaths()) sceneNames.push_back(p);
      StopDownload();
      firstTime = true;
    } else {
      discardUnloadable(cacheFile_, kHolder);
      engine().prefs().setInt(downloadedKey<V>(), 0);
      StopDownload();
    }
  }
}

template <class V>
void LaunchButtonT<V>::onPlay() {
  sendOpenUI(isGameOne<V> ? "GameOne" : "GameTwo");
  // A click on game two's download face downloads; it opens nothing.
  if constexpr (!isGameOne<V>) menuSceneAsked_ = engine().prefs().getInt(downloadedKey<V>()) == 1;
  startRoutine(LoadMenuScene());
}

template <class V>
Routine LaunchButtonT<V>::LoadMenuScene() {
  if constexpr (!isGameOne<V>) {
    // Game two's scenes come with its bundle, which the same click loads
    // through the face's listener, run after this call: the scene load
    // waits for that bundle load.
    if (!menuSceneAsked_) co_return;
    co_await NextFrame{};
    while (loadBusy_) co_await NextFrame{};
    if (!assetBundle) {  // the load has said why
      menuSceneAsked_ = false;
      co_return;
    }
  }
  loadingMenuScene_ = engine().loadSceneAsync(nextSceneName);
  if (!loadingMenuScene_) {  // the engine has named the missing scene
    menuSceneAsked_ = false;
    co_return;
  }
  co_await WaitUntilDone{loadingMenuScene_.get()};
}

template <class V>
void LaunchButtonT<V>::LoadDLCAsset() {
  // A click that also starts the download (listeners accumulate) finds no
  // file yet, and the loading panel is the download's: the completion step
  // loads the bundle once it is in.
  if (checkIsDownloading) return;
  if constexpr (!isGameOne<V>) setPanel(loading, false);
  startRoutine(LoadDLC());
}

template <class V>
bool LaunchButtonT<V>::setPaths(const std::string& name) {
  fs::path folder = cacheFolder(engine().platform());
  dlcPath = folder.string();
  ensureCacheFolder(folder);
  cacheFile_ = cacheFilePath(folder, name, kHolder);
  filePath = cacheFile_.string();
  return !cacheFile_.empty();
}

template <class V>
void LaunchButtonT<V>::notDownloaded() {
  downloaded = false;
  setPanel(loading, false);
  setLoadingText(false);
  if constexpr (!isGameOne<V>) {
    engine().prefs().setInt(downloadedKey<V>(), 0);
    SetDownloadIamge();
  }
}

template <class V>
Routine LaunchButtonT<V>::LoadDLC() {
  if (checkIsDownloading) co_return;  // as in LoadDLCAsset
  while (loadBusy_) co_await NextFrame{};
  RaisedFlag busy(loadBusy_);
  bool skip = false;
  if constexpr (!isGameOne<V>) skip = firstTime;
  if (!skip) {
    setPanel(loading, true);
    setLoadingText(true);
    auto& bundles = engine().template system<BundleManager>();
    sceneNames.clear();
    bool named = setPaths(launchFileName(dlcUrl, isDropBox));
    if (assetBundle) {
      bundles.unload(assetBundle.get(), kHolder);
      assetBundle.reset();
    }
    std::error_code ec;
    downloaded = named && fs::is_regular_file(cacheFile_, ec);
    if (!downloaded) {
      if (named)
        Log::error(std::string(kHolder) + ": no cached bundle at " + filePath +
                   "; the game is not downloaded");
      notDownloaded();
      co_return;
    }
    const fs::path file = cacheFile_;
    assetbundleLoading_ = bundles.loadAsync(file, kHolder);
    std::shared_ptr<BundleLoadOperation> op = assetbundleLoading_;
    co_await WaitUntilDone{op.get()};
    if (!op->bundle() && !isDamagedBundle(file)) {
      // Whole, but its scenes are known from elsewhere: they open as they are.
      assetbundleLoading_.reset();
    } else if (!op->bundle()) {
      assetbundleLoading_.reset();
      discardUnloadable(file, kHolder);
      engine().prefs().setInt(downloadedKey<V>(), 0);
      notDownloaded();
      co_return;
    }
    assetBundle = op->bundle();
    if (assetBundle)
      for (const std::string& p : assetBundle->scenePaths()) sceneNames.push_back(p);
  }
  // When the click also ran onPlay, its scene load (with its progress on the
  // bar) makes the switch once this bundle is in; one switch, not two.
  bool onPlaySwitches = false;
  if constexpr (!isGameOne<V>) onPlaySwitches = menuSceneAsked_;
  if (!onPlaySwitches) engine().loadScene(nextSceneName);
  setLoadingText(false);
}

template <class V>
void LaunchButtonT<V>::SetDownloadIamge() {
  button_ = gameObject().template getComponent<Button>();
  buttonImage_ = gameObject().template getComponent<Image>();
  Button* b = button_.get();
  if (b) b->interactable = true;
  bool available = true;
  if constexpr (!isGameOne<V>) available = engine().prefs().getInt(downloadedKey<V>()) == 1;
  if constexpr (!isGameOne<V>)
    if (available) setLoadingText(true);
  if (Image* img = buttonImage_.get()) img->sprite = available ? availableImage : downloadImage;
  if (!b) {
    Log::error(std::string(kHolder) + ": no button on " + gameObject().path() + " to set up");
    return;
  }
  Ref<LaunchButtonT> self(this);
  if (available)
    ButtonExtension::AddEventListener(*b, [self] {
      if (auto* me = self.get()) me->LoadDLCAsset();
    });
  else
    ButtonExtension::AddEventListener(*b, [self] {
      if (auto* me = self.get()) me->Download();
    });
}

template <class V>
void LaunchButtonT<V>::StopDownload() {
  setPanel(loading, false);
  checkIsFileDownloaded = false;
  if constexpr (isGameOne<V>) {
    std::error_code ec;
    downloaded = !cacheFile_.empty() && fs::is_regular_file(cacheFile_, ec);
  }
  SetDownloadIamge();
}

template <class V>
void LaunchButtonT<V>::Download() {
  if (!engine().platform().isNetworkReachable()) {
    if constexpr (isGameOne<V>) setPanel(internetPanel, true);
    callLater("DisableInternetPanel", 2);
    return;
  }
  // The transfer itself: one at a time, and only for a game not yet cached.
  if (checkIsDownloading || checkIsFileDownloaded) return;
  if (!setPaths(launchFileName(dlcUrl, isDropBox))) return;
  std::error_code ec;
  if (fs::is_regular_file(cacheFile_, ec)) {
    // The file is there but the game is not counted as downloaded (the app
    // stopped between the transfer and the store's flush, say): a whole
    // bundle is counted now, a damaged one is fetched again.
    if (!isDamagedBundle(cacheFile_)) {
      Log::info(std::string(kHolder) + ": the cached bundle " + cacheFile_.string() +
                " is whole; counted as downloaded");
      engine().prefs().setInt(downloadedKey<V>(), 1);
      engine().prefs().flush();
      checkIsFileDownloaded = true;  // the completion step loads it
      return;
    }
    discardUnloadable(cacheFile_, kHolder);
  }
  startRoutine(StartDownLoad());
}

template <class V>
Routine LaunchButtonT<V>::StartDownLoad() {
  if (dlcUrl.empty()) {
    Log::warning("Dlc url is empty");
    co_return;
  }
  if (!isDownloadAddress(dlcUrl, kHolder)) co_return;
  checkIsDownloading = true;
  progressSliderValue = 0;
  percenTage = 0;
  setPanel(loading, true);
  WebRequestOptions options;
  options.saveTo = cacheFile_;
  auto request = std::make_unique<WebRequest>(dlcUrl, options);
  while (!request->isDone()) {
    progressSliderValue = request->progress();
    percenTage = percentOf(progressSliderValue);
    co_await NextFrame{};
  }
  checkIsDownloading = false;
  if (request->error().empty()) {
    progressSliderValue = 1;
    percenTage = 100;
    checkIsFileDownloaded = true;
  } else {
    Log::error(request->error());
    setPanel(loading, false);
    setPanel(internetPanel, false);
  }
}

template <class V>
void LaunchButtonT<V>::DisableInternetPanel() {
  setPanel(internetPanel, false);
}

template <class V>
void LaunchButtonT<V>::LoadScene(std::string sceneName) {
  engine().loadScene(sceneName);
}

template <class V>
bool LaunchButtonT<V>::isGameDownloaded() {
  bool named = setPaths(launchFileName(dlcUrl, isDropBox));
  std::error_code ec;
  downloaded = named && fs::is_regular_file(cacheFile_, ec);
  return downloaded;
}

template <class V>
std::string LaunchButtonT<V>::getFilePath() {
  // In the cache folder whatever dlcPath holds now.
  cacheFile_ =
      cacheFilePath(cacheFolder(engine().platform()), launchFileName(dlcUrl, isDropBox), kHolder);
  filePath = cacheFile_.string();
  return filePath;
}

template <class V>
void LaunchButtonT<V>::setFilePath() {
  setPaths(loaderFileName(dlcUrl));
}

template class LaunchButtonT<Qen>;
template class LaunchButtonT<Zyr>;

}  // namespace tw::game
