// A Java host reached through JNI: host objects created by class name, their
// invoke(String), and com.twinform.Bridge calling back into the game. Where
// the Java VM comes from is the platform's (JavaVm.h).
#ifdef TWINFORM_HAVE_JNI
#include <jni.h>

#include <string>

#include "engine/core/Log.h"
#include "engine/platform/HostLayer.h"
#include "engine/platform/JavaVm.h"

namespace tw {
namespace {

// Null until startVm() succeeds; envForThisThread() relies on that to report that there is no
// environment.
JavaVM* gVm = nullptr;

JNIEnv* envForThisThread() {
  return gVm ? javaEnvForThisThread(gVm) : nullptr;
}

// Java's own "UTF" calls speak a modified UTF-8 (characters past U+FFFF as
// two three-byte halves, NUL as two bytes), so texts cross as UTF-16.
// Bytes that are not UTF-8, and lone halves, become U+FFFD.
std::u16string toUtf16(std::string_view s) {
  std::u16string out;
  // Enough for any input: no sequence yields more UTF-16 units than it has bytes.
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte's high bits give the sequence length; 0 marks a stray continuation byte or an
    // impossible lead.
    int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1f) : n == 3 ? (c & 0x0f) : (c & 0x07);
    bool ok = n > 0 && i + static_cast<size_t>(n) <= s.size();
    for (int k = 1; ok && k < n; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
      ok = (d >> 6) == 2;
      cp = (cp << 6) | (d & 0x3f);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not characters.
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    // kMin holds the smallest value each length may encode: the bytes C0 80 decode to 0, below
    // 0x80, and are refused.
    ok = ok && cp >= kMin[n] && cp <= 0x10ffff && (cp < 0xd800 || cp > 0xdfff);
    if (!ok) {
      out.push_back(u'\ufffd');
      // Only one byte is skipped, so decoding picks up again at the next good character. A text
      // cut off after E2 82 ends in two U+FFFD.
      ++i;
      continue;
    }
    // U+1F600 leaves 0xF600 after the subtraction, which splits into D83D and DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xd800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xdc00 + (cp & 0x3ff)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += static_cast<size_t>(n);
  }
  return out;
}

// Expects a value up to U+10FFFF that is no surrogate, which utf() ensures. U+20AC takes the
// three-byte branch and becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xc0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xe0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
  } else {
    out.push_back(static_cast<char>(0xf0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
  }
}

// The reverse of toUtf16(): surrogate pairs are joined, so D83D DE00 gives U+1F600, and lone
// halves are replaced. A null string reads as empty.
std::string utf(JNIEnv* env, jstring s) {
  if (!s) return {};
  const jsize n = env->GetStringLength(s);
  const jchar* c = env->GetStringChars(s, nullptr);
  if (!c) {
    env->ExceptionClear();
    return {};
  }
  std::string out;
  out.reserve(static_cast<size_t>(n));
  for (jsize i = 0; i < n; ++i) {
    char32_t u = c[i];
    if (u >= 0xd800 && u <= 0xdbff && i + 1 < n && c[i + 1] >= 0xdc00 && c[i + 1] <= 0xdfff) {
      u = 0x10000 + ((u - 0xd800) << 10) + (c[i + 1] - 0xdc00);
      ++i;
    } else if (u >= 0xd800 && u <= 0xdfff) {
      u = 0xfffd;
    }
    appendUtf8(out, u);
  }
  env->ReleaseStringChars(s, c);
  return out;
}

void JNICALL nativeSendMessage(JNIEnv* env, jclass, jstring object, jstring operation,
                               jstring text) {
  // The parts are joined into the line format that post() splits again, and post() queues the
  // call, so no scene code runs on the Java thread. A null object gives a line that starts with a
  // space, which is refused.
  std::string line = utf(env, object) + " " + utf(env, operation) + " " + utf(env, text);
  if (!HostLayer::post(line)) Log::error("Java host sent a malformed call: " + line);
}

// A missing Bridge class or a failed binding is only a warning, because calls towards Java work
// without it. No usable environment clears gVm, so the next attempt starts over.
bool startVm(const std::string& classPath) {
  if (gVm) return true;
  gVm = startJavaVm(classPath);
  JNIEnv* env = envForThisThread();
  if (!env) {
    gVm = nullptr;
    return false;
  }
  jclass bridge = env->FindClass("com/twinform/Bridge");
  if (!bridge) {
    // A failed lookup leaves a Java exception pending, and most JNI calls are not allowed until it
    // is cleared.
    env->ExceptionClear();
    Log::warning(
        "Java host: com.twinform.Bridge is not on the class path; the host cannot call back");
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

// Owns the global reference it is given. That reference keeps the object's class loaded too, which
// keeps the stored method id valid.
class JniObject : public HostObject {
 public:
  JniObject(jobject obj, jmethodID invoke) : obj_(obj), invoke_(invoke) {}
  ~JniObject() override {
    if (JNIEnv* env = envForThisThread()) env->DeleteGlobalRef(obj_);
  }
  void invoke(std::string_view text) override {
    JNIEnv* env = envForThisThread();
    if (!env) return;
    std::u16string wide = toUtf16(text);
    jstring s = env->NewString(reinterpret_cast<const jchar*>(wide.data()),
                               static_cast<jsize>(wide.size()));
    if (!s) {
      env->ExceptionClear();
      return;
    }
    env->CallVoidMethod(obj_, invoke_, s);
    if (env->ExceptionCheck()) {
      // An exception thrown by the Java side ends here and is logged; left pending, it would upset
      // the next JNI call.
      env->ExceptionClear();
      Log::error("Java host: invoke(" + std::string(text) + ") threw");
    }
    // Native code that does not return to Java gets no automatic cleanup, so without this each
    // call would leave a local reference behind.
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
    // FindClass wants slashes: "a.b.C" becomes "a/b/C".
    for (char& c : path)
      if (c == '.') c = '/';
    jclass cls = env->FindClass(path.c_str());
    if (!cls) {
      env->ExceptionClear();
      return nullptr;
    }
    // The class needs a constructor without arguments and an invoke(String). Each lookup runs only
    // if the one before succeeded, so none is made with an exception pending; the test below
    // handles a failure at any step.
    jmethodID ctor = env->GetMethodID(cls, "<init>", "()V");
    jmethodID invoke = ctor ? env->GetMethodID(cls, "invoke", "(Ljava/lang/String;)V") : nullptr;
    jobject local = invoke ? env->NewObject(cls, ctor) : nullptr;
    env->DeleteLocalRef(cls);
    if (!local || env->ExceptionCheck()) {
      env->ExceptionClear();
      return nullptr;
    }
    // A local reference holds only on this thread and for a limited time, while the host object
    // may be used later and from other threads.
    jobject global = env->NewGlobalRef(local);
    env->DeleteLocalRef(local);
    return std::make_unique<JniObject>(global, invoke);
  }
};

}  // namespace

// The VM has to be running before a JniHost exists, since create() gives null without one.
std::unique_ptr<HostBackend> makeJniHost(std::string classPath) {
  if (!startVm(classPath)) return nullptr;
  return std::make_unique<JniHost>();
}

}  // namespace tw
#endif
