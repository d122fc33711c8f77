// The Android app's entry point: SDL's activity (TwinformActivity) loads
// libmain.so and calls SDL_main on a thread of its own. The content is
// unpacked into internal storage, which becomes the working folder (the build
// names the shipped folders relative to it), and the app runs as on the
// desktop: full screen, its log lines in the system log, the Java host in
// the activity's VM.
#include <SDL.h>
#include <SDL_main.h>
#include <android/log.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "apps/android/src/AndroidFiles.h"
#include "apps/twinform/App.h"
#include "engine/core/Log.h"

namespace {

constexpr const char* kTag = "twinform";

bool names(const std::vector<std::string>& args, std::initializer_list<const char*> options) {
  for (const std::string& a : args)
    for (const char* o : options)
      if (a == o) return true;
  return false;
}

}  // namespace

extern "C" int SDL_main(int argc, char* argv[]) {
  tw::Log::setStderr(false);
  std::string err;
  const char* internal = SDL_AndroidGetInternalStoragePath();
  if (!internal) {
    __android_log_print(ANDROID_LOG_ERROR, kTag, "no internal storage: %s", SDL_GetError());
    return 1;
  }
  auto folders = tw::android::prepareFolders(internal, "", err);
  if (!folders) {
    __android_log_print(ANDROID_LOG_ERROR, kTag, "the content cannot be unpacked: %s", err.c_str());
    return 1;
  }
  if (chdir(folders->install.c_str()) != 0) {
    __android_log_print(ANDROID_LOG_ERROR, kTag, "cannot enter %s", folders->install.c_str());
    return 1;
  }
  // The activity's arguments (the starting intent's) come after ours and
  // win where they repeat one.
  std::vector<std::string> given(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::vector<std::string> args = {"--data-dir", folders->data.string(), "--fullscreen"};
  if (!names(given, {"--host", "--host-cmd", "--no-host"})) {
    args.push_back("--host");
    args.push_back("jni");
  }
  args.insert(args.end(), given.begin(), given.end());

  tw::app::App app;
  app.setOutput([](std::string_view line) {
    __android_log_print(ANDROID_LOG_INFO, kTag, "%.*s", static_cast<int>(line.size()), line.data());
  });
  int code = app.run(std::move(args));
  __android_log_print(ANDROID_LOG_INFO, kTag, "the app ended with code %d", code);
  return code;
}
