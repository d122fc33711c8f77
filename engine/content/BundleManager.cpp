#include "engine/content/BundleManager.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "engine/core/BackgroundWork.h"
#include "engine/core/Log.h"
#include "engine/core/WorkNews.h"

namespace tw {
namespace fs = std::filesystem;

static_assert(BundleLoadOperation::kSteps == kLoadWorkSteps, "recordings count the steps");

// One file being read and checked on a worker thread, with the operations
// waiting for it.
struct BundleManager::Loading : BackgroundTask {
  std::string key;
  fs::path file;
  std::vector<std::weak_ptr<BundleLoadOperation>> waiters;
  int visibleSteps = 0;
  uint32_t id = 0;  // among the engine's readings, for record and replay

  std::thread worker;
  std::atomic<bool> cancel{false};
  std::atomic<bool> done{false};
  std::mutex mutex;
  std::condition_variable changed;
  int steps = 0;      // guarded by mutex
  int stepsSeen = 0;  // read by waitForStep (main thread)
  // Written by the worker before `done`, read by the main thread after it.
  std::optional<BundleImage> image;
  std::string error;

  void run() {
    auto onStep = [this](int step) {
      if (cancel.load()) return false;
      // The last step is announced once the bytes are checked too.
      if (step < BundleLoadOperation::kSteps) publish(step);
      return true;
    };
    image = BundleImage::readFile(file, error, BundleLoadOperation::kSteps, onStep);
    // The last step before `done`: once a task reads as finished nobody waits
    // for it, so a step announced after that (this thread held up for a
    // while) would let frames run ahead of a load that had not shown it.
    publish(BundleLoadOperation::kSteps);
    done.store(true);
    changed.notify_all();
  }
  void publish(int step) {
    {
      std::lock_guard lock(mutex);
      steps = step;
    }
    changed.notify_all();
  }
  int stepsNow() {
    std::lock_guard lock(mutex);
    return steps;
  }
  // Until the reading has made `n` steps or ended; false at the deadline.
  bool waitSteps(int n, std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex);
    return changed.wait_until(lock, deadline, [&] { return steps >= n || done.load(); });
  }
  bool waitForStep(std::chrono::steady_clock::time_point deadline) override {
    std::unique_lock lock(mutex);
    bool ok = changed.wait_until(lock, deadline, [&] { return steps > stepsSeen || done.load(); });
    stepsSeen = steps;
    return ok;
  }
  bool finished() const override { return done.load(); }
  void join() {
    if (worker.joinable()) worker.join();
  }
  bool anyWaiter() const {
    return std::any_of(waiters.begin(), waiters.end(), [](auto& w) { return !w.expired(); });
  }
};

BundleManager::BundleManager(Engine& engine) : engine_(engine) {
  loaded_.reserve(8);
  loading_.reserve(8);
}

BundleManager::~BundleManager() {
  // The engine is going away with its sources; only the workers need ending.
  for (auto& l : loading_) {
    l->cancel.store(true);
    l->join();
    BackgroundWork::instance().remove(l.get());
  }
}

std::string BundleManager::keyOf(const fs::path& file) {
  std::error_code ec;
  fs::path p = fs::weakly_canonical(fs::absolute(file, ec), ec);
  return (ec ? file.lexically_normal() : p).string();
}

BundleManager::Loaded* BundleManager::findByKey(std::string_view key) {
  for (auto& l : loaded_)
    if (std::find(l.keys.begin(), l.keys.end(), key) != l.keys.end()) return &l;
  return nullptr;
}

BundleManager::Loaded* BundleManager::findBySource(const BundleSource* bundle) {
  for (auto& l : loaded_)
    if (bundle && l.source.get() == bundle) return &l;
  return nullptr;
}

const BundleManager::Loaded* BundleManager::findBySource(const BundleSource* bundle) const {
  return const_cast<BundleManager*>(this)->findBySource(bundle);
}

void BundleManager::addShare(Loaded& l, std::string_view holder) {
  auto it = l.shares.find(holder);
  if (it == l.shares.end()) {
    l.shares.emplace(std::string(holder), 1);
  } else {
    ++it->second;
  }
}

std::string BundleManager::install(const std::string& key, const fs::path& file, BundleImage image,
                                   Loaded** out) {
  auto source = std::make_shared<BundleSource>(file, std::move(image));
  for (auto& name : source->sceneNames()) {
    if (const ContentSource* owner = engine_.sourceOfScene(name)) {
      // Another copy of a loaded bundle (the same bytes under another path,
      // as a build's bundle and its downloaded copy in the cache) is that
      // bundle: the load shares it.
      for (auto& l : loaded_) {
        if (l.source.get() != owner ||
            !BundleImage::sameContent(l.source->image(), source->image()))
          continue;
        l.keys.push_back(key);
        *out = &l;
        return {};
      }
      return "content bundle " + file.string() + " refused: its scene \"" + name +
             "\" is already known from " + owner->label();
    }
  }
  engine_.addContentSource(source);
  loaded_.push_back(Loaded{{key}, std::move(source), {}});
  *out = &loaded_.back();
  return {};
}

std::shared_ptr<BundleLoadOperation> BundleManager::loadAsync(const fs::path& file,
                                                              std::string_view holder) {
  auto op = std::make_shared<BundleLoadOperation>();
  op->file_ = file;
  op->holder_ = std::string(holder);
  std::string key = keyOf(file);
  if (Loaded* l = findByKey(key)) {
    addShare(*l, holder);
    op->bundle_ = l->source;
    op->progress_ = 1;
    op->done_ = true;
    return op;
  }
  for (auto& l : loading_) {
    // A reading that everyone abandoned is winding down to "cancelled": a
    // new load of the file starts a reading of its own.
    if (l->key == key && !l->cancel.load()) {
      l->waiters.push_back(op);
      op->progress_ = static_cast<float>(l->visibleSteps) / BundleLoadOperation::kSteps;
      return op;
    }
  }
  auto l = std::make_unique<Loading>();
  l->key = key;
  l->file = file;
  l->id = started_++;
  const std::string name = file.filename().string();
  if (WorkRecord* rec = WorkRecord::active()) rec->workStarted(WorkKind::Load, l->id, name);
  if (WorkScript* script = WorkScript::active()) script->started(WorkKind::Load, l->id, name);
  l->waiters.push_back(op);
  Loading* raw = l.get();
  l->worker = std::thread([raw] { raw->run(); });
  BackgroundWork::instance().add(raw);
  loading_.push_back(std::move(l));
  return op;
}

std::shared_ptr<BundleSource> BundleManager::load(const fs::path& file, std::string_view holder,
                                                  std::string* err) {
  std::string key = keyOf(file);
  // A background load of the same file is finished first, so there is only
  // ever one reading of a file and one answer for it.
  for (size_t i = 0; i < loading_.size(); ++i) {
    if (loading_[i]->key == key) {
      loading_[i]->join();
      finish(i);
      break;
    }
  }
  if (Loaded* l = findByKey(key)) {
    addShare(*l, holder);
    return l->source;
  }
  std::string why;
  auto image = BundleImage::readFile(file, why);
  if (image) {
    Loaded* l = nullptr;
    why = install(key, file, std::move(*image), &l);
    if (l) {
      addShare(*l, holder);
      return l->source;
    }
  }
  Log::error(why);
  if (err) *err = why;
  return nullptr;
}

void BundleManager::onFrameBegin() {
  for (size_t i = 0; i < loading_.size();) {
    Loading& l = *loading_[i];
    if (!l.anyWaiter()) {
      // Abandoned by everyone: stop reading and forget it once the worker ends.
      l.cancel.store(true);
      if (l.done.load()) {
        l.join();
        BackgroundWork::instance().remove(&l);
        loading_.erase(loading_.begin() + static_cast<std::ptrdiff_t>(i));
        continue;
      }
      ++i;
      continue;
    }
    if (WorkScript* script = WorkScript::active()) {
      if (showRecorded(i, *script)) ++i;
      continue;
    }
    // A read that fails shows its steps too (its worker announces them all
    // as it ends), so the frame of its error does not depend on when the
    // reading thread got to it.
    WorkRecord* rec = WorkRecord::active();
    if (l.visibleSteps < l.stepsNow()) {
      showSteps(l, l.visibleSteps + 1);
      if (rec && l.visibleSteps < BundleLoadOperation::kSteps)
        rec->loadSeen(l.id, false, l.visibleSteps, {});
    }
    if (l.visibleSteps == BundleLoadOperation::kSteps) {
      const uint32_t id = l.id;
      const int steps = l.visibleSteps;
      std::string error = finish(i);
      if (rec) rec->loadSeen(id, true, steps, error);
      continue;
    }
    ++i;
  }
}

void BundleManager::showSteps(Loading& l, int steps) {
  l.visibleSteps = steps;
  for (auto& w : l.waiters)
    if (auto op = w.lock())
      op->progress_ = static_cast<float>(l.visibleSteps) / BundleLoadOperation::kSteps;
}

// On replay: the recorded news of loading_[index] in this frame, once the
// reading has got as far; false when it has finished (and is removed).
bool BundleManager::showRecorded(size_t index, WorkScript& tl) {
  Loading& l = *loading_[index];
  const WorkNews* want = tl.due(WorkKind::Load, l.id);
  if (!want) return true;
  auto name = [&] { return workName(WorkKind::Load, l.id, l.file.filename().string()); };
  const int steps = static_cast<int>(want->received);
  const bool done = want->phase == WorkNews::Phase::Done;
  if (!l.waitSteps(done ? BundleLoadOperation::kSteps : steps,
                   std::chrono::steady_clock::now() + tl.hold())) {
    tl.fail(name() + " is slower than when it was recorded: it had not made step " +
            std::to_string(steps) + " of " + std::to_string(BundleLoadOperation::kSteps) +
            " by frame " + std::to_string(tl.frame()) + " after waiting " +
            std::to_string(std::chrono::duration<double>(tl.hold()).count()) + " s");
    return true;
  }
  if (!done) {
    if (l.done.load() && !l.image) {
      tl.fail(name() + " failed on this replay (" + l.error + "), the recording's went on (frame " +
              std::to_string(tl.frame()) + ")");
      return true;
    }
    showSteps(l, steps);
    return true;
  }
  showSteps(l, steps);
  std::string error = finish(index);
  if (error != want->text)
    tl.fail(name() + " ended otherwise than recorded (frame " + std::to_string(tl.frame()) +
            "): " + (error.empty() ? "read whole" : error) + " on this replay, " +
            (want->text.empty() ? "read whole" : want->text) + " when recorded");
  return false;
}

// Completes loading_[index] (its worker has finished) and removes it; the
// error its operations got, empty on success.
std::string BundleManager::finish(size_t index) {
  std::unique_ptr<Loading> l = std::move(loading_[index]);
  loading_.erase(loading_.begin() + static_cast<std::ptrdiff_t>(index));
  l->join();
  BackgroundWork::instance().remove(l.get());
  std::vector<std::shared_ptr<BundleLoadOperation>> ops;
  for (auto& w : l->waiters)
    if (auto op = w.lock()) ops.push_back(std::move(op));
  if (ops.empty()) return {};
  std::string error = l->error;
  Loaded* installed = nullptr;
  if (l->image) error = install(l->key, l->file, std::move(*l->image), &installed);
  if (!installed) Log::error(error);
  for (auto& op : ops) {
    op->done_ = true;
    if (installed) {
      addShare(*installed, op->holder_);
      op->bundle_ = installed->source;
      op->progress_ = 1;
    } else {
      op->error_ = error;
    }
  }
  return installed ? std::string() : error;
}

bool BundleManager::unload(const BundleSource* bundle, std::string_view holder) {
  Loaded* l = findBySource(bundle);
  if (!l) return false;
  auto it = l->shares.find(holder);
  if (it == l->shares.end()) {
    Log::warning("content bundle " + l->source->label() + " is not held by " + std::string(holder) +
                 "; it stays loaded");
    return false;
  }
  if (--it->second == 0) l->shares.erase(it);
  if (l->shares.empty()) {
    engine_.removeContentSource(l->source.get());
    loaded_.erase(loaded_.begin() + (l - loaded_.data()));
  }
  return true;
}

int BundleManager::unloadAll(std::string_view holder) {
  int released = 0;
  for (size_t i = loaded_.size(); i-- > 0;) {
    auto it = loaded_[i].shares.find(holder);
    if (it == loaded_[i].shares.end()) continue;
    released += it->second;
    loaded_[i].shares.erase(it);
    if (loaded_[i].shares.empty()) {
      engine_.removeContentSource(loaded_[i].source.get());
      loaded_.erase(loaded_.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  return released;
}

bool BundleManager::isLoaded(const BundleSource* bundle) const {
  return findBySource(bundle) != nullptr;
}

int BundleManager::shareCount(const BundleSource* bundle) const {
  const Loaded* l = findBySource(bundle);
  int n = 0;
  if (l)
    for (auto& [h, c] : l->shares) n += c;
  return n;
}

int BundleManager::shareCount(const BundleSource* bundle, std::string_view holder) const {
  const Loaded* l = findBySource(bundle);
  if (!l) return 0;
  auto it = l->shares.find(holder);
  return it == l->shares.end() ? 0 : it->second;
}

std::vector<std::shared_ptr<BundleSource>> BundleManager::loaded() const {
  std::vector<std::shared_ptr<BundleSource>> out;
  for (auto& l : loaded_) out.push_back(l.source);
  return out;
}

std::shared_ptr<BundleSource> BundleManager::findLoaded(const fs::path& file) const {
  std::string key = keyOf(file);
  for (auto& l : loaded_)
    if (std::find(l.keys.begin(), l.keys.end(), key) != l.keys.end()) return l.source;
  return nullptr;
}

}  // namespace tw
