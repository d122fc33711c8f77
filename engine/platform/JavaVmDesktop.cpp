// The desktop's Java VM for the JNI host: libjvm loaded with dlopen only when
// a JNI host is asked for, so a plain desktop start never starts one.
#ifdef TWINFORM_HAVE_JNI
#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>

#include "engine/core/Log.h"
#include "engine/platform/JavaVm.h"

namespace tw {
namespace {

// TWINFORM_JVM wins and is taken as it is, without a check that the file exists. JAVA_HOME and the
// fixed paths count only if the library is there. The bare name at the end leaves the search to
// the dynamic loader.
std::string findJvm() {
  std::error_code ec;
  if (const char* p = std::getenv("TWINFORM_JVM"); p && *p) return p;
  if (const char* home = std::getenv("JAVA_HOME"); home && *home) {
    auto p = std::filesystem::path(home) / "lib/server/libjvm.so";
    if (std::filesystem::exists(p, ec)) return p.string();
  }
  for (const char* p : {"/usr/lib/jvm/default-java/lib/server/libjvm.so",
                        "/usr/lib/jvm/java-17-openjdk-amd64/lib/server/libjvm.so"}) {
    if (std::filesystem::exists(p, ec)) return p;
  }
  return "libjvm.so";
}

// Kept because a process can hold only one Java VM; set only by a successful start.
JavaVM* gVm = nullptr;

}  // namespace

JavaVM* startJavaVm(const std::string& classPath) {
  if (gVm) return gVm;
  std::string jvm = findJvm();
  void* lib = dlopen(jvm.c_str(), RTLD_NOW | RTLD_GLOBAL);
  if (!lib) {
    Log::error("Java host: cannot load " + jvm);
    return nullptr;
  }
  using CreateFn = jint (*)(JavaVM**, void**, void*);
  auto create = reinterpret_cast<CreateFn>(dlsym(lib, "JNI_CreateJavaVM"));
  if (!create) {
    Log::error("Java host: " + jvm + " has no JNI_CreateJavaVM");
    return nullptr;
  }
  std::string cp = "-Djava.class.path=" + classPath;
  // The options point into cp and do not copy it, so cp has to live until the VM has been created.
  JavaVMOption options[2];
  options[0].optionString = cp.data();
  options[1].optionString = const_cast<char*>("-Xrs");  // leave SIGINT/SIGTERM to the game
  JavaVMInitArgs args{};
  args.version = JNI_VERSION_10;
  args.nOptions = 2;
  args.options = options;
  args.ignoreUnrecognized = JNI_FALSE;
  JNIEnv* env = nullptr;
  if (create(&gVm, reinterpret_cast<void**>(&env), &args) != JNI_OK) {
    // Back to null, so that a later call tries again instead of returning a half-made VM.
    gVm = nullptr;
    Log::error("Java host: the Java VM did not start");
    return nullptr;
  }
  return gVm;
}

// vm must not be null. GetEnv succeeds only on an attached thread, so attaching is the fallback
// for a thread's first call.
JNIEnv* javaEnvForThisThread(JavaVM* vm) {
  JNIEnv* env = nullptr;
  if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_10) == JNI_OK) return env;
  if (vm->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr) != JNI_OK) return nullptr;
  return env;
}

}  // namespace tw
#endif
