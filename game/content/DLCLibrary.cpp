#include "game/content/DLCLibrary.h"

#include <algorithm>
#include <system_error>

#include "engine/content/BundleManager.h"
#include "engine/core/AppSettings.h"
#include "engine/core/Log.h"
#include "engine/net/WebRequest.h"
#include "engine/runtime/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "game/content/ButtonExtension.h"
#include "game/content/ContentPaths.h"
#include "game/content/DLC.h"

namespace tw::game {
namespace fs = std::filesystem;

Ref<DLCLibrary> DLCLibrary::main;
std::string DLCLibrary::dlcPath;

void DLCLibrary::resetStatics() {
  main.reset();
  dlcPath.clear();
}

void DLCLibrary::onStart() {
  startRoutine(start());
}

void DLCLibrary::unloadAll() {
  // Every share the library holds, also those of a library of an earlier
  // visit to this screen: its bundles stay loaded after it is gone, so the
  // scene opened from one of them can still use its templates.
  engine().system<BundleManager>().unloadAll(kHolder);
  assetBundles_.clear();
}

Routine DLCLibrary::start() {
  main = this;
  dlcPath = cacheFolder(engine().platform()).string();
  if (dlcListUrl.empty()) dlcListUrl = engine().settings().get("content.list");
  if (!isDownloadAddress(dlcListUrl, kHolder)) {
    Log::error("Error In Download");
    co_return;
  }
  auto request = std::make_unique<WebRequest>(dlcListUrl);
  co_await WaitUntilDone{request.get()};
  if (request->error().empty()) {
    const auto cap = static_cast<size_t>(
        engine().settings().getNumberIn("content.listMaxEntries", kDefaultMaxEntries, 1, 1e6));
    std::vector<ContentListEntry> entries = parseContentList(request->bytes(), cap);
    dlcNames.clear();
    dlcUrls.clear();
    for (auto& e : entries) {
      dlcNames.push_back(std::move(e.name));
      dlcUrls.push_back(std::move(e.url));
    }
    Log::info("TextFileDownloaded");
    startRoutine(LoadDLC());
  } else {
    Log::error("Error In Download");
    Log::info("content list " + dlcListUrl + ": " + request->error());
  }
}

void DLCLibrary::Init() {
  startRoutine(LoadDLC());
}
void DLCLibrary::startReload() {
  startRoutine(ReloadDLC());
}

Routine DLCLibrary::LoadDLC() {
  // Each ShowDLC starts a run; a later one waits for the one under way.
  while (loadBusy_) co_await NextFrame{};
  RaisedFlag busy(loadBusy_);
  // The folder itself, not the static dlcPath, which only shows it.
  const fs::path folder = cacheFolder(engine().platform());
  ensureCacheFolder(folder);
  unloadAll();
  sceneNames.clear();
  bool filesExists = false;
  auto& bundles = engine().system<BundleManager>();
  for (size_t i = 0; i < dlcNames.size() && i < dlcUrls.size(); ++i) {
    fs::path file = cacheFilePath(folder, libraryFileName(dlcUrls[i]), kHolder);
    std::error_code ec;
    if (file.empty() || !fs::is_regular_file(file, ec)) continue;
    Log::info(file.string());
    filesExists = true;
    std::shared_ptr<BundleLoadOperation> op = bundles.loadAsync(file, kHolder);
    co_await WaitUntilDone{op.get()};
    if (!op->bundle()) {
      if (isDamagedBundle(file)) discardUnloadable(file, kHolder);
      continue;
    }
    assetBundles_.push_back(op->bundle());
    for (const std::string& p : op->bundle()->scenePaths()) sceneNames.push_back(p);
  }
  Log::info(filesExists ? "True" : "False");
  co_await NextFrame{};
}

Routine DLCLibrary::ReloadDLC() {
  while (loadBusy_) co_await NextFrame{};
  RaisedFlag busy(loadBusy_);
  const fs::path folder = cacheFolder(engine().platform());
  auto& bundles = engine().system<BundleManager>();
  for (size_t i = 0; i < dlcNames.size() && i < dlcUrls.size(); ++i) {
    fs::path file = cacheFilePath(folder, libraryFileName(dlcUrls[i]), kHolder);
    std::error_code ec;
    if (file.empty() || !fs::is_regular_file(file, ec)) continue;
    std::shared_ptr<BundleLoadOperation> op = bundles.loadAsync(file, kHolder);
    co_await WaitUntilDone{op.get()};
    if (!op->bundle()) {
      if (isDamagedBundle(file)) discardUnloadable(file, kHolder);
      continue;
    }
    assetBundles_.push_back(op->bundle());
    for (const std::string& p : op->bundle()->scenePaths()) sceneNames.push_back(p);
  }
}

void DLCLibrary::ShowDLC() {
  Transform* root = dlcRootContainer.get();
  if (root)
    for (int c = 0; c < root->childCount(); ++c) engine().destroy(&root->child(c)->gameObject());
  startRoutine(LoadDLC());
  // Rows an earlier call is still making are not wanted any more.
  ++rowsShown_;
  // The load has already been started, so bundles become available even where no rows can be
  // shown.
  if (!root || !dlcTemplate.get()) {
    Log::error("DLCLibrary: no row container or row template to show the bundles in");
    return;
  }
  size_t next = makeRows(0);
  // The count is passed by value, so the routine can tell when a later call has replaced its rows.
  // With 70 entries, 32 rows are made now, 32 in the next frame and 6 in the one after.
  if (next < rowCount()) startRoutine(makeMoreRows(next, rowsShown_));
}

size_t DLCLibrary::rowCount() const {
  return std::min(dlcNames.size(), dlcUrls.size());
}

size_t DLCLibrary::makeRows(size_t from) {
  Transform* root = dlcRootContainer.get();
  GameObject* templ = dlcTemplate.get();
  // Returning the full count tells the callers that nothing is left, which ends their work when
  // the container or template is gone.
  if (!root || !templ) return rowCount();
  size_t end = std::min(rowCount(), from + kRowsPerFrame);
  for (size_t i = from; i < end; ++i) {
    GameObject* row = engine().spawn(templ, root);
    if (!row) continue;
    if (DLC* d = row->getComponent<DLC>())
      d->Init(dlcNames[i], dlcUrls[i]);
    else
      Log::error("DLCLibrary: the row template has no DLC component");
    // Activated after Init, so the row appears with its text and state filled in.
    row->setActive(true);
  }
  return end;
}

Routine DLCLibrary::makeMoreRows(size_t next, uint64_t shown) {
  // A long list is shown a few rows a frame, so that no frame stalls.
  while (next < rowCount()) {
    co_await NextFrame{};
    // A newer ShowDLC has destroyed the rows made so far and makes its own; going on would add
    // duplicates.
    if (shown != rowsShown_) co_return;
    next = makeRows(next);
  }
}

// Shows sceneNames as it stands at the call; while LoadDLC is running, that is only the scenes of
// the bundles loaded so far.
void DLCLibrary::ShowScenes() {
  Transform* root = sceneContainer.get();
  if (root)
    for (int c = 0; c < root->childCount(); ++c) engine().destroy(&root->child(c)->gameObject());
  Button* templ = sceneTemplate.get();
  if (!root || !templ) {
    if (!sceneNames.empty()) Log::error("DLCLibrary: no scene container or scene button template");
    return;
  }
  // The click handlers hold a Ref instead of a bare pointer, so a click after the library is gone
  // does nothing.
  Ref<DLCLibrary> self(this);
  for (const std::string& path : sceneNames) {
    std::string name = sceneNameOfPath(path);
    Log::info(name);
    GameObject* copy = engine().spawn(&templ->gameObject(), root);
    if (!copy) continue;
    if (Text* t = copy->getComponentInChildren<Text>(true)) t->text = name;
    if (Button* b = copy->getComponentInChildren<Button>(true))
      ButtonExtension::AddEventListener<std::string>(*b, name, [self](std::string n) {
        if (DLCLibrary* lib = self.get()) lib->LoadAssetBundleScene(std::move(n));
      });
    copy->setActive(true);
  }
}

void DLCLibrary::LoadAssetBundleScene(std::string sceneName) {
  engine().loadScene(sceneName);
}

}  // namespace tw::game
