#pragma once
// The consent screen: the first-start dialog, its two links, then the next scene.
#include <string>

#include "engine/audio/AudioSource.h"
#include "engine/scene/Component.h"

namespace tw::game {

class ConsentScript : public Component {
 public:
  int nextSceneIndex = 1;
  // Addresses; empty in the scene means the app's settings "privacy.url" and "terms.url".
  std::string PrivacyPolicyLink;
  std::string TermConditionsLink;

  void onStart() override;
  void Yes();
  void No();
  void openPrivacyPolicy();
  void openTermPolicy();

  TW_REFLECT(ConsentScript, Component) {
    TW_FIELD(nextSceneIndex);
    TW_FIELD(PrivacyPolicyLink);
    TW_FIELD(TermConditionsLink);
    TW_FIELD(dialog);
    TW_OP(Yes);
    TW_OP(No);
    TW_OP(openPrivacyPolicy);
    TW_OP(openTermPolicy);
  }

 private:
  Ref<GameObject> dialog;
};

}  // namespace tw::game
