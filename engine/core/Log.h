#pragma once
// Info, warning and error lines. Lines reach every sink on the main thread;
// lines written on other threads wait in a queue until the main thread
// drains it at the start of the next frame.
#include <functional>
#include <vector>
#include <string>
#include <string_view>

namespace tw {

enum class LogLevel { Info, Warning, Error };

const char* logLevelName(LogLevel level);

class Log {
 public:
  using Sink = std::function<void(LogLevel, std::string_view)>;

  static void info(std::string_view text) { write(LogLevel::Info, text); }
  static void warning(std::string_view text) { write(LogLevel::Warning, text); }
  static void error(std::string_view text) { write(LogLevel::Error, text); }
  static void write(LogLevel level, std::string_view text);

  // Sinks get every line; returns an id for removeSink.
  static int addSink(Sink sink);
  static void removeSink(int id);
  // The standard-error sink is on by default.
  static void setStderr(bool on);

  // The thread that owns the sinks; lines from others are queued.
  static void setMainThread();
  static void drainQueued();
};

// Collects lines while alive; for tests and the runner.
class LogCapture {
 public:
  struct Line {
    LogLevel level;
    std::string text;
  };
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<Line>& lines() const { return lines_; }
  bool contains(std::string_view text) const;
  int count(LogLevel level) const;
  void clear() { lines_.clear(); }

 private:
  int id_;
  std::vector<Line> lines_;
};

}  // namespace tw
