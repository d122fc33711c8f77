#pragma once
// The layer the app is embedded in (an Android activity, a desktop helper
// process, the headless runner). The game creates host objects by class name
// and passes texts to their `invoke`; the host calls back into scene objects
// by object name, operation name and one text.
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace tw {

class HostObject {
 public:
  virtual ~HostObject() = default;
  virtual void invoke(std::string_view text) = 0;
};

class HostBackend {
 public:
  virtual ~HostBackend() = default;
  virtual std::string name() const = 0;
  // Null when the class cannot be created.
  virtual std::unique_ptr<HostObject> create(std::string_view className) = 0;
};

class HostLayer {
 public:
  // The process's backend, or none (a plain desktop: creation fails).
  static HostBackend* backend();
  static void setBackend(std::unique_ptr<HostBackend> backend);
  static std::unique_ptr<HostObject> create(std::string_view className);

  // A call from the host: OPERATION with TEXT on every component of the
  // first live object named OBJECT that has it. Main thread only; false
  // (and one error line) when nothing took it.
  static bool deliver(std::string_view object, std::string_view operation, std::string_view text);
  // Parses "OBJECT OPERATION TEXT" (TEXT is the rest of the line, may be
  // empty) and queues it for the main thread; false on a malformed line.
  static bool post(std::string_view line);
};

// Backends, one file each.
// The headless runner's: every invoke becomes a "host" event.
std::unique_ptr<HostBackend> makeRecordingHost();
// A child process: invoke texts go to its standard input one a line; its
// standard output lines "OBJECT OPERATION TEXT" come back as host calls.
// After each text the headless runner's wait before a frame gives the answer
// up to `answerWait` of real time to come.
std::unique_ptr<HostBackend> makePipeHost(
    std::string command, std::chrono::milliseconds answerWait = std::chrono::milliseconds(200));
// A Java host through JNI; null when this build has no JNI or no JVM starts.
std::unique_ptr<HostBackend> makeJniHost(std::string classPath);

}  // namespace tw
