#pragma once
// Owns running routines and resumes them once a frame when their wait is over.
#include <cstdint>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Routine.h"

namespace tw {

class Component;
class GameObject;

class RoutineRunner {
 public:
  RoutineRunner() { entries_.reserve(256); }
  ~RoutineRunner();

  // Runs the routine up to its first wait; returns 0 when it finished at once.
  uint64_t start(Component* owner, Routine&& routine, uint64_t parent = 0);
  void stop(uint64_t id);
  void stopAllOf(const Component* owner);
  void stopAllOn(const GameObject* object);
  bool isRunning(uint64_t id) const;
  size_t count() const;

  // At the start of a frame: notes which awaited operations are done, so that
  // their routines resume in this frame and one finishing later (on another
  // thread, or further on in the frame) waits for the next.
  void beginFrame();
  // Resumes every routine whose wait is over, in the order they were started.
  void update(double clock, uint64_t frame);
  void clear();

  // The clock and frame that new waits are measured from.
  void setNow(double clock, uint64_t frame) {
    clock_ = clock;
    frame_ = frame;
  }

 private:
  struct Entry {
    uint64_t id;
    Routine::Handle h;
    Handle owner;
    Handle object;
    uint64_t parent;
    double due;
    uint64_t waitFrame;
    double lastSecondsDue;
    uint64_t lastSecondsFrame;
    uint64_t lastResumeFrame;  // a routine resumes at most once a frame
    bool operationDone;        // seen done at the start of a frame
    bool running;
    bool stopRequested;
  };
  Entry* find(uint64_t id);
  const Entry* find(uint64_t id) const;
  void resume(uint64_t id, bool fromSeconds);
  void settle(uint64_t id);
  void destroyEntry(Entry& e);
  // The routine that a stopped one was waiting for goes with it.
  static uint64_t awaitedChild(const Entry& e);

  std::vector<Entry> entries_;
  uint64_t nextId_ = 1;
  double clock_ = 0;
  uint64_t frame_ = 0;
  friend struct Routine::Awaiter;
};

}  // namespace tw
