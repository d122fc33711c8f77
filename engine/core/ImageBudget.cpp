#include "engine/core/ImageBudget.h"

namespace tw {
namespace {
thread_local ImageBudget::Scope* tScope = nullptr;
}  // namespace

ImageBudget::Scope::Scope(uint64_t imageBytes, uint64_t sceneBytes)
    : image_(imageBytes), scene_(sceneBytes), outer_(tScope) {
  tScope = this;
}

ImageBudget::Scope::~Scope() {
  tScope = outer_;
}

bool ImageBudget::take(uint64_t bytes, std::string& why, bool* pastScene) {
  if (pastScene) *pastScene = false;
  const uint64_t image = tScope ? tScope->image_ : kDefaultImageBytes;
  if (bytes > image) {
    why = "would take " + std::to_string(bytes) + " bytes decoded, more than the " +
          std::to_string(image) + " an image may (image.maxBytes)";
    return false;
  }
  if (!tScope) return true;
  if (bytes > tScope->scene_ - tScope->spent_) {
    why = "would take the images of this scene load past " + std::to_string(tScope->scene_) +
          " bytes decoded (image.maxSceneBytes)";
    if (pastScene) *pastScene = true;
    return false;
  }
  tScope->spent_ += bytes;
  return true;
}

void ImageBudget::giveBack(uint64_t bytes) {
  if (tScope) tScope->spent_ -= bytes < tScope->spent_ ? bytes : tScope->spent_;
}

}  // namespace tw
