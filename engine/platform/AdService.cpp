#include "engine/platform/AdService.h"

#include "engine/core/InputRecord.h"
#include "engine/runtime/Engine.h"

namespace tw {

AdService& AdService::instance() {
  static AdService s;
  return s;
}

void AdService::reset() {
  actions_.clear();
  backend_.reset();
}

void AdService::showRewardedVideo(int placement) {
  if (backend_) backend_->show(placement);
}

void AdService::addRewardedVideoCompleted(const Object* owner, std::string key,
                                          std::function<void()> action) {
  actions_.push_back({owner ? owner->handle() : Handle{}, std::move(key), std::move(action)});
}

void AdService::removeRewardedVideoCompleted(const Object* owner, std::string_view key) {
  Handle h = owner ? owner->handle() : Handle{};
  // The latest matching one goes, as with a delegate list.
  for (auto it = actions_.rbegin(); it != actions_.rend(); ++it) {
    if (it->owner == h && it->key == key) {
      // A reverse iterator's base() is one past its element, so it is advanced first to erase the
      // match itself.
      actions_.erase(std::next(it).base());
      return;
    }
  }
}

void AdService::videoCompleted() {
  if (Engine::exists()) {
    Engine::current().post([this] {
      if (InputRecord* r = InputRecord::active()) r->adCompleted();
      runCompleted();
    });
  }
}

void AdService::runCompleted() {
  // Actions remove themselves while the event runs: run a snapshot. An
  // action whose owner is gone is dropped instead of called.
  std::vector<Action> snapshot = actions_;
  // An action added or removed during the run counts only from the next one.
  for (auto& a : snapshot) {
    if (a.owner.slot && !Object::lookup(a.owner)) continue;
    a.fn();
  }
  std::erase_if(actions_, [](const Action& a) { return a.owner.slot && !Object::lookup(a.owner); });
}

namespace {
class HeadlessAds : public AdBackend {
 public:
  void show(int placement) override {
    if (Engine::exists() && Engine::current().hasObservers())
      Engine::current().emit("ad", json{{"placement", placement}});
  }
};
}  // namespace

std::unique_ptr<AdBackend> makeHeadlessAds() {
  return std::make_unique<HeadlessAds>();
}

}  // namespace tw
