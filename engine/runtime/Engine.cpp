#include "engine/runtime/Engine.h"

#include <algorithm>
#include <atomic>

#include "engine/core/AppSettings.h"
#include "engine/core/SettingsStore.h"
#include "engine/input/Input.h"
#include "engine/platform/Platform.h"
#include "engine/runtime/EngineTypes.h"
#include "engine/scene/AssetDatabase.h"

namespace tw {
namespace {
// Read from other threads too (a host's reader asks whether there is an
// engine to post to).
std::atomic<Engine*> gCurrent{nullptr};

}  // namespace

Engine::Engine() {
  if (gCurrent) Log::error("a second engine was created while one is alive");
  gCurrent = this;
  Log::setMainThread();
  registerEngineTypes();
  assets_ = std::make_unique<AssetDatabase>();
  prefs_ = std::make_unique<SettingsStore>();
  settings_ = std::make_unique<AppSettings>();
  platform_ = std::make_unique<Platform>();
  input_ = std::make_unique<Input>();
  world_ = std::make_unique<World>(time_, calls_, routines_, *assets_);
  world_->setEngine(this);
  world_->setSettings(settings_.get());
  world_->setDestroyListener([this](std::span<GameObject* const> tree) {
    for (size_t si = 0; si < systems_.size(); ++si) systems_[si]->onDestroying(tree);
  });
}

Engine::~Engine() {
  world_->destroyAll();
  routines_.clear();
  calls_.clear();
  world_->dropTemplates();
  systems_.clear();
  ownedSystems_.clear();
  Engine* self = this;
  gCurrent.compare_exchange_strong(self, nullptr);
}

Engine& Engine::current() {
  return *gCurrent.load(std::memory_order_acquire);
}
bool Engine::exists() {
  return gCurrent.load(std::memory_order_acquire) != nullptr;
}

SettingsStore& Engine::prefs() {
  return *prefs_;
}
AppSettings& Engine::settings() {
  return *settings_;
}
Platform& Engine::platform() {
  return *platform_;
}
Input& Engine::input() {
  return *input_;
}

// ---- frame ------------------------------------------------------------------

void Engine::runFrame(double unscaledNow, double realDt, const std::function<void()>& input) {
  inFrame_ = true;
  world_->beginFrame(frame_);
  time_.beginFrame(frame_, unscaledNow, realDt);
  routines_.setNow(time_.time(), frame_);
  routines_.beginFrame();
  Log::drainQueued();
  input_->beginFrame(frame_, time_.unscaledDeltaTime());
  runPosted();
  if (input) input();
  world_->completeSceneLoad();
  // Index loops over the systems: one made on first use inside a hook joins the list.
  for (size_t si = 0; si < systems_.size(); ++si) systems_[si]->onFrameBegin();

  world_->runStarts();

  int steps = time_.stepsDue();
  for (int i = 0; i < steps; ++i) {
    time_.beginStep();
    world_->runHooks(World::kPhysicsStep, &Component::onFixedStep);
    for (size_t si = 0; si < systems_.size(); ++si) systems_[si]->onFixedStep();
    time_.endStep();
  }

  world_->runHooks(World::kEveryFrame, &Component::onUpdate);
  for (size_t si = 0; si < systems_.size(); ++si) systems_[si]->onAfterUpdate();

  calls_.run(time_.time(), frame_);
  routines_.update(time_.time(), frame_);

  for (size_t si = 0; si < systems_.size(); ++si) systems_[si]->onAnimate();
  world_->runHooks(World::kAfterEveryFrame, &Component::onLateUpdate);
  for (size_t si = 0; si < systems_.size(); ++si) systems_[si]->onLateFrame();

  world_->runDestructions();
  ++frame_;
  inFrame_ = false;
  world_->endFrame();
}

void Engine::post(std::function<void()> fn) {
  std::lock_guard lock(postMutex_);
  posted_.push_back(std::move(fn));
}

void Engine::runPosted() {
  {
    std::lock_guard lock(postMutex_);
    if (posted_.empty()) return;
    postedRun_.swap(posted_);
  }
  for (auto& fn : postedRun_) fn();
  postedRun_.clear();
}

void Engine::addSystem(EngineSystem* s) {
  systems_.push_back(s);
}

int Engine::addObserver(Observer fn) {
  observers_.emplace_back(nextObserver_, std::move(fn));
  return nextObserver_++;
}

void Engine::removeObserver(int id) {
  std::erase_if(observers_, [id](const auto& o) { return o.first == id; });
}

void Engine::emit(std::string_view type, const json& fields) {
  for (size_t i = 0; i < observers_.size(); ++i) observers_[i].second(type, fields);
}
void Engine::removeSystem(EngineSystem* s) {
  std::erase(systems_, s);
}

}  // namespace tw
