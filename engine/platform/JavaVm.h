#pragma once
// The Java VM behind the JNI host, one file per platform: on the desktop a
// JVM started in the process from the host's class path (JavaVmDesktop.cpp);
// in the Android app the activity's own VM (apps/android/src/AndroidJavaVm.cpp).
#include <jni.h>

#include <string>

namespace tw {

// The VM, started on the first call; null with one error line when there is
// none. Later calls return the same VM.
JavaVM* startJavaVm(const std::string& classPath);

// This thread's JNI environment, the thread attached to the VM when it is
// not yet; null when that fails.
JNIEnv* javaEnvForThisThread(JavaVM* vm);

}  // namespace tw
