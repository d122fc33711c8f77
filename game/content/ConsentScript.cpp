#include "game/content/ConsentScript.h"

#include "engine/core/AppSettings.h"
#include "engine/core/SettingsStore.h"
#include "engine/platform/Platform.h"
#include "engine/runtime/Engine.h"
#include "game/core/Variant.h"
#include "game/host/SendMsgAndroidUtil.h"

namespace tw::game {

void ConsentScript::onStart() {
  Transform& t = transform();
  // The dialog is found by position, so it must stay the first child of this object.
  dialog = t.childCount() > 0 ? &t.child(0)->gameObject() : nullptr;
  if (!dialog) Log::error("ConsentScript: " + gameObject().path() + " has no dialog child to show");
  if (PrivacyPolicyLink.empty()) PrivacyPolicyLink = engine().settings().get("privacy.url");
  if (TermConditionsLink.empty()) TermConditionsLink = engine().settings().get("terms.url");
  if (engine().prefs().getInt(keys::consentGiven) != 0) {
    // No() hides the dialog and moves on without writing to the store, so the consent given
    // earlier is kept.
    No();
    return;
  }
  if (GameObject* d = dialog.get()) d->setActive(true);
}

void ConsentScript::Yes() {
  engine().prefs().setInt(keys::consentGiven, 1);
  if (GameObject* d = dialog.get()) d->setActive(false);
  engine().loadScene(nextSceneIndex);
}

// Stores nothing, so the dialog comes up again at the next start.
void ConsentScript::No() {
  if (GameObject* d = dialog.get()) d->setActive(false);
  engine().loadScene(nextSceneIndex);
}

void ConsentScript::openPrivacyPolicy() {
  engine().platform().openURL(PrivacyPolicyLink);
}
void ConsentScript::openTermPolicy() {
  engine().platform().openURL(TermConditionsLink);
}

}  // namespace tw::game
