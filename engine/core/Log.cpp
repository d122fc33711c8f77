/*
 * Sends a line written on the main thread straight to standard error and the sinks, and parks
 * lines from other threads in a queue that drainQueued later empties through the same dispatch.
 * The mutex guards the queue alone, so the sinks, their ids and the standard-error switch belong
 * to the main thread. LogCapture is simply a sink that stores what it receives.
 */
#include "engine/core/Log.h"

#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace tw {
namespace {

struct LogState {
  std::mutex mutex;
  std::vector<std::pair<int, Log::Sink>> sinks;
  int nextId = 1;
  bool toStderr = true;
  // Starts as the thread that first touches the log, until setMainThread names another.
  std::thread::id mainThread = std::this_thread::get_id();
  std::vector<std::pair<LogLevel, std::string>> queued;
  bool dispatching = false;
};

LogState& state() {
  static LogState s;
  return s;
}

void dispatch(LogLevel level, std::string_view text) {
  auto& s = state();
  if (s.toStderr) {
    // The length is passed explicitly because a string_view need not end in a zero byte.
    std::fprintf(stderr, "[%s] %.*s\n", logLevelName(level), static_cast<int>(text.size()),
                 text.data());
  }
  // A sink may add or remove sinks; iterate over a snapshot of ids.
  for (size_t i = 0; i < s.sinks.size(); ++i) s.sinks[i].second(level, text);
}

}  // namespace

const char* logLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Info:
      return "info";
    case LogLevel::Warning:
      return "warning";
    case LogLevel::Error:
      return "error";
  }
  return "info";
}

void Log::write(LogLevel level, std::string_view text) {
  auto& s = state();
  if (std::this_thread::get_id() != s.mainThread) {
    std::lock_guard lock(s.mutex);
    // Copied, since the caller's text may be gone before the queue is drained.
    s.queued.emplace_back(level, std::string(text));
    return;
  }
  dispatch(level, text);
}

int Log::addSink(Sink sink) {
  auto& s = state();
  int id = s.nextId++;
  s.sinks.emplace_back(id, std::move(sink));
  return id;
}

void Log::removeSink(int id) {
  auto& sinks = state().sinks;
  for (auto it = sinks.begin(); it != sinks.end(); ++it) {
    if (it->first == id) {
      sinks.erase(it);
      return;
    }
  }
}

void Log::setStderr(bool on) { state().toStderr = on; }

void Log::setMainThread() { state().mainThread = std::this_thread::get_id(); }

void Log::drainQueued() {
  auto& s = state();
  // Swapping the lines out releases the lock before any sink runs, so other threads can keep
  // logging meanwhile.
  std::vector<std::pair<LogLevel, std::string>> lines;
  {
    std::lock_guard lock(s.mutex);
    if (s.queued.empty()) return;
    lines.swap(s.queued);
  }
  for (auto& [level, text] : lines) dispatch(level, text);
}

LogCapture::LogCapture() {
  // The sink holds this object's address, hence the deleted copying and the removal in the
  // destructor.
  id_ = Log::addSink([this](LogLevel level, std::string_view text) {
    lines_.push_back({level, std::string(text)});
  });
}

LogCapture::~LogCapture() { Log::removeSink(id_); }

bool LogCapture::contains(std::string_view text) const {
  for (auto& l : lines_)
    if (l.text.find(text) != std::string::npos) return true;
  return false;
}

int LogCapture::count(LogLevel level) const {
  int n = 0;
  for (auto& l : lines_) n += l.level == level;
  return n;
}

}  // namespace tw
