// The Android app's Java VM for the JNI host: the activity's own, which SDL
// holds; the host's class path does not apply (the classes are in the APK).
#include <SDL.h>
#include <jni.h>

#include <string>

#include "engine/core/Log.h"
#include "engine/platform/JavaVm.h"

namespace tw {
namespace {

// A thread the host attached (not SDL's, which the activity attached) must
// leave the VM before it ends, or Android stops the app.
struct Detach {
  JavaVM* vm = nullptr;
  ~Detach() {
    if (vm) vm->DetachCurrentThread();
  }
};
thread_local Detach tDetach;

}  // namespace

JavaVM* startJavaVm(const std::string&) {
  static JavaVM* vm = nullptr;
  if (vm) return vm;
  auto* env = static_cast<JNIEnv*>(SDL_AndroidGetJNIEnv());
  if (!env || env->GetJavaVM(&vm) != JNI_OK) {
    vm = nullptr;
    Log::error("Java host: the activity's Java VM cannot be reached");
  }
  return vm;
}

JNIEnv* javaEnvForThisThread(JavaVM* vm) {
  JNIEnv* env = nullptr;
  if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) == JNI_OK) return env;
  if (vm->AttachCurrentThread(&env, nullptr) != JNI_OK) return nullptr;
  tDetach.vm = vm;
  return env;
}

}  // namespace tw
