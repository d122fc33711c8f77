// A Java host reached through JNI. The JVM is loaded with dlopen only when a
// JNI host is asked for, so a plain desktop start never starts one.
#ifdef TWINFORM_HAVE_JNI
#include <dlfcn.h>
#include <jni.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/core/Log.h"
#include "engine/platform/HostLayer.h"

namespace tw {
namespace {

JavaVM* gVm = nullptr;

JNIEnv* envForThisThread() {
  if (!gVm) return nullptr;
  JNIEnv* env = nullptr;
  if (gVm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_10) == JNI_OK) return env;
  if (gVm->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr) != JNI_OK) return nullptr;
  return env;
}

std::string utf(JNIEnv* env, jstring s) {
  if (!s) return {};
  const char* c = env->GetStringUTFChars(s, nullptr);
  std::string out = c ? c : "";
  if (c) env->ReleaseStringUTFChars(s, c);
  return out;
}

void JNICALL nativeSendMessage(JNIEnv* env, jclass, jstring object, jstring operation, jstring text) {
  std::string line = utf(env, object) + " " + utf(env, operation) + " " + utf(env, text);
  if (!HostLayer::post(line)) Log::error("Java host sent a malformed call: " + line);
}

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

bool startVm(const std::string& classPath) {
  if (gVm) return true;
  std::string jvm = findJvm();
  void* lib = dlopen(jvm.c_str(), RTLD_NOW | RTLD_GLOBAL);
  if (!lib) {
    Log::error("Java host: cannot load " + jvm);
    return false;
  }
  using CreateFn = jint (*)(JavaVM**, void**, void*);
  auto create = reinterpret_cast<CreateFn>(dlsym(lib, "JNI_CreateJavaVM"));
  if (!create) {
    Log::error("Java host: " + jvm + " has no JNI_CreateJavaVM");
    return false;
  }
  std::string cp = "-Djava.class.path=" + classPath;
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
    gVm = nullptr;
    Log::error("Java host: the Java VM did not start");
    return false;
  }
  jclass bridge = env->FindClass("com/twinform/Bridge");
  if (!bridge) {
    env->ExceptionClear();
    Log::warning("Java host: com.twinform.Bridge is not on the class path; the host cannot call back");
    return true;
  }
  JNINativeMethod m{const_cast<char*>("sendMessage"),
                    const_cast<char*>("(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V"),
                    reinterpret_cast<void*>(&nativeSendMessage)};
  if (env->RegisterNatives(bridge, &m, 1) != 0) {
    env->ExceptionClear();
    Log::warning("Java host: cannot bind com.twinform.Bridge.sendMessage");
  }
  env->DeleteLocalRef(bridge);
  return true;
}

class JniObject : public HostObject {
 public:
  JniObject(jobject obj, jmethodID invoke) : obj_(obj), invoke_(invoke) {}
  ~JniObject() override {
    if (JNIEnv* env = envForThisThread()) env->DeleteGlobalRef(obj_);
  }
  void invoke(std::string_view text) override {
    JNIEnv* env = envForThisThread();
    if (!env) return;
    jstring s = env->NewStringUTF(std::string(text).c_str());
    if (!s) {
      env->ExceptionClear();
      return;
    }
    env->CallVoidMethod(obj_, invoke_, s);
    if (env->ExceptionCheck()) {
      env->ExceptionClear();
      Log::error("Java host: invoke(" + std::string(text) + ") threw");
    }
    env->DeleteLocalRef(s);
  }

 private:
  jobject obj_;
  jmethodID invoke_;
};

class JniHost : public HostBackend {
 public:
  std::string name() const override { return "jni"; }
  std::unique_ptr<HostObject> create(std::string_view className) override {
    JNIEnv* env = envForThisThread();
    if (!env) return nullptr;
    std::string path(className);
    for (char& c : path)
      if (c == '.') c = '/';
    jclass cls = env->FindClass(path.c_str());
    if (!cls) {
      env->ExceptionClear();
      return nullptr;
    }
    jmethodID ctor = env->GetMethodID(cls, "<init>", "()V");
    jmethodID invoke = ctor ? env->GetMethodID(cls, "invoke", "(Ljava/lang/String;)V") : nullptr;
    jobject local = invoke ? env->NewObject(cls, ctor) : nullptr;
    env->DeleteLocalRef(cls);
    if (!local || env->ExceptionCheck()) {
      env->ExceptionClear();
      return nullptr;
    }
    jobject global = env->NewGlobalRef(local);
    env->DeleteLocalRef(local);
    return std::make_unique<JniObject>(global, invoke);
  }
};

}  // namespace

std::unique_ptr<HostBackend> makeJniHost(std::string classPath) {
  if (!startVm(classPath)) return nullptr;
  return std::make_unique<JniHost>();
}

}  // namespace tw
#endif
