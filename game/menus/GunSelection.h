#pragma once
// The gun selection screen: browse, unlock and choose the gun for play.
#include <memory>
#include <vector>

#include "engine/audio/AudioSource.h"
#include "engine/core/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/SceneLoadOperation.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "game/menus/GunAttributes.h"

namespace tw::game {

template <class V>
class GunSelectionT : public Component {
 public:
  std::vector<Ref<GameObject>> guns;
  Ref<Button> leftButton;
  Ref<Button> rightButton;
  Ref<Button> buyBtn;
  Ref<Button> selectButton;
  Ref<Text> priceText;
  Ref<Transform> LoadingDailog;
  std::shared_ptr<SceneLoadOperation> asyncLevelLoad;

  void onEnable() override;
  void RightButton();
  void LeftButton();
  void UnlockGunViaMoney();
  void SelectGun();
  void BackButton();
  void SetGunLocks();

  TW_REFLECT(GunSelectionT, Component) {
    TW_FIELD(guns);
    TW_FIELD(leftButton);
    TW_FIELD(rightButton);
    TW_FIELD(buyBtn);
    TW_FIELD(selectButton);
    TW_FIELD(priceText);
    TW_FIELD(LoadingDailog);
    TW_FIELD(currentGun);
    TW_OP(RightButton);
    TW_OP(LeftButton);
    TW_OP(UnlockGunViaMoney);
    TW_OP(SelectGun);
    TW_OP(BackButton);
    TW_OP(SetGunLocks);
  }

 private:
  GameObject* gun(int number) const;
  GunAttributesT<V>* attributes(int number) const;
  Routine loadRoutine(std::string scene);

  int currentGun = 1;
  Ref<AudioSource> myAudio;
};

}  // namespace tw::game
