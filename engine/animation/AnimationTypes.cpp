#include "engine/animation/Animation.h"
#include "engine/animation/AnimationClip.h"
#include "engine/animation/Animator.h"
#include "engine/animation/AnimatorController.h"
#include "engine/runtime/EngineTypes.h"
#include "engine/scene/AssetDatabase.h"

namespace tw {
namespace {

std::shared_ptr<Asset> loadClip(std::string_view name, const std::string& path,
                                const std::string* bytes, std::string& err) {
  if (!bytes) {
    err = "AnimationClip " + std::string(name) + ": needs a file";
    return nullptr;
  }
  // With exceptions turned off, a syntax error gives a discarded value, which the next check turns
  // into a message.
  auto j = nlohmann::json::parse(*bytes, nullptr, false);
  if (j.is_discarded()) {
    err = "AnimationClip " + std::string(name) + ": " + path + " is not JSON";
    return nullptr;
  }
  return AnimationClip::fromJson(std::string(name), j, err);
}

// Asset kinds go to every engine's database, also before any animator exists,
// so that scenes can name controllers and clips in their fields.
void registerAnimationAssetKinds(AssetDatabase& db) {
  db.registerKind(AnimationClip::kAssetKind, loadClip);
  // A lambda and not a plain function, because fromJson also takes the database. It holds a
  // reference, so it may run only while db lives.
  db.registerKind(AnimatorController::kAssetKind,
                  [&db](std::string_view name, const std::string& path, const std::string* bytes,
                        std::string& err) -> std::shared_ptr<Asset> {
                    if (!bytes) {
                      err = "AnimatorController " + std::string(name) + ": needs a file";
                      return nullptr;
                    }
                    auto j = nlohmann::json::parse(*bytes, nullptr, false);
                    if (j.is_discarded()) {
                      err =
                          "AnimatorController " + std::string(name) + ": " + path + " is not JSON";
                      return nullptr;
                    }
                    return AnimatorController::fromJson(std::string(name), j, &db, err);
                  });
}

}  // namespace

void registerAnimationTypes() {
  addAssetKindRegistration(&registerAnimationAssetKinds);
  TW_REGISTER(Animator);
  TW_REGISTER(Animation);
}

}  // namespace tw
