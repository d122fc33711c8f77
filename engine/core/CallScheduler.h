#pragma once
// Delayed calls of registered operations by name, in scaled game time.
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/core/Object.h"

namespace tw {

class Component;
struct OpInfo;

class CallScheduler {
 public:
  CallScheduler() { heap_.reserve(256), deferred_.reserve(64); }

  // Fires in the first frame whose clock reaches `due`, never in `frame`
  // itself; a repeating call (period > 0) is due again every `period`.
  void schedule(Component* c, const OpInfo* op, double due, double period, uint64_t frame);
  void cancel(const Component* c, std::string_view name);
  void cancelAll(const Component* c);
  bool isPending(const Component* c, std::string_view name) const;
  bool isAnyPending(const Component* c) const;
  // Calls held, cancelled ones not yet dropped included.
  size_t size() const { return heap_.size() + deferred_.size(); }

  void run(double clock, uint64_t frame);
  void clear() {
    heap_.clear();
    deferred_.clear();
    cancelled_ = 0;
  }

 private:
  struct Call {
    Handle component;
    const OpInfo* op;
    double due;
    double period;
    uint64_t seq;
    uint64_t frame;
    int64_t order;  // the due time in steps of 0.1 µs
    bool cancelled;
  };
  // Due times that differ only by rounding (0.06 reached as 0.03 + 0.03 and as
  // 0.02 + 0.02 + 0.02) count as equal, so they keep the scheduling order.
  static int64_t orderOf(double due);
  static bool later(const Call& a, const Call& b) {
    return a.order != b.order ? a.order > b.order : a.seq > b.seq;
  }
  void push(Call c);
  Call pop();
  void markCancelled(Call& c);
  // Drops cancelled calls once they are most of the queue.
  void compactIfMostlyCancelled();

  std::vector<Call> heap_;
  // Calls found due in the frame that scheduled them, back in the heap after the run.
  std::vector<Call> deferred_;
  uint64_t nextSeq_ = 1;
  size_t cancelled_ = 0;  // cancelled calls still in heap_
};

}  // namespace tw
