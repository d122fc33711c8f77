#pragma once
// What the games ask of the device: which platform runs them, where data
// lives, opening an address in the browser or store, screen sleep, the
// frame-rate target and whether a network is there. The desktop behaviour is
// built in; the Android host and the headless runner replace the parts they
// own through the handlers.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

enum class RuntimePlatform { Desktop, Android, IPhone };

// "desktop", "android", "iphone".
const char* runtimePlatformName(RuntimePlatform platform);
// Case-insensitive; nullopt for any other name.
std::optional<RuntimePlatform> runtimePlatformFromName(std::string_view name);

// Screen sleep timeout: seconds of inactivity (> 0), or one of these.
struct SleepTimeout {
  static constexpr int Never = -1;
  static constexpr int System = -2;
};

class Platform {
 public:
  using OpenHandler = std::function<void(std::string_view address)>;
  using SleepHandler = std::function<void(int timeout)>;

  // The platform this build targets, and the desktop data folder from the
  // environment.
  Platform();

  RuntimePlatform platform() const { return platform_; }
  void setPlatform(RuntimePlatform platform) { platform_ = platform; }

  const std::filesystem::path& persistentDataPath() const { return persistentDataPath_; }
  void setPersistentDataPath(const std::filesystem::path& path);
  // "<persistent>/app" unless set; never the install folder, which may be
  // read-only.
  std::filesystem::path appDataPath() const;
  void setAppDataPath(const std::filesystem::path& path);

  // $XDG_DATA_HOME/twinform when that is an absolute path, otherwise
  // <home>/.local/share/twinform; empty when neither is known.
  static std::filesystem::path desktopDataPath(std::string_view xdgDataHome, std::string_view home);
  // desktopDataPath() from the environment (home from $HOME, then the
  // password database).
  static std::filesystem::path defaultDesktopDataPath();

  // Hands the address to the open handler, or without one starts
  // `xdg-open <address>` without waiting for it. Refuses (one error line,
  // false) an empty address, one with control characters or one that starts
  // with '-'; the built-in handler also refuses schemes other than http,
  // https and mailto.
  bool openURL(std::string_view address);
  // An empty handler restores the built-in one.
  void setOpenHandler(OpenHandler handler) { openHandler_ = std::move(handler); }
  // The program the built-in handler starts (looked up in PATH).
  void setOpenCommand(std::string program) { openCommand_ = std::move(program); }

  int sleepTimeout() const { return sleepTimeout_; }
  // Seconds > 0, SleepTimeout::Never or SleepTimeout::System; anything else
  // is refused with a warning. The handler hears every accepted call, also
  // one that repeats the current value, since the game sets it on each menu
  // start and the runner reports each.
  void setSleepTimeout(int timeout);
  void setSleepTimeoutHandler(SleepHandler handler) { sleepHandler_ = std::move(handler); }
  // "never", "system" or the seconds.
  static std::string sleepTimeoutName(int timeout);

  int targetFrameRate() const { return targetFrameRate_; }
  // <= 0 means as fast as the display allows.
  void setTargetFrameRate(int fps) { targetFrameRate_ = fps; }

  // The override when set, else interfacesReachable().
  bool isNetworkReachable() const;
  void setNetworkOverride(std::optional<bool> reachable) { networkOverride_ = reachable; }
  // True when some interface other than loopback is up and running with an
  // IPv4 or IPv6 address that is not link-local.
  static bool interfacesReachable();

 private:
  bool openWithCommand(const std::string& address);

  RuntimePlatform platform_;
  std::filesystem::path persistentDataPath_;
  std::optional<std::filesystem::path> appDataPath_;
  OpenHandler openHandler_;
  std::string openCommand_ = "xdg-open";
  SleepHandler sleepHandler_;
  int sleepTimeout_ = SleepTimeout::System;
  int targetFrameRate_ = 60;
  std::optional<bool> networkOverride_;
};

}  // namespace tw
