#pragma once
// Delayed calls of registered operations by name, in scaled game time.
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/scene/Object.h"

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
  size_t size() const { return heap_.size(); }

  void run(double clock, uint64_t frame);
  void clear() { heap_.clear(); }

 private:
  struct Call {
    Handle component;
    const OpInfo* op;
    double due;
    double period;
    uint64_t seq;
    uint64_t frame;
    bool cancelled;
  };
  static bool later(const Call& a, const Call& b) {
    return a.due != b.due ? a.due > b.due : a.seq > b.seq;
  }
  void push(const Call& c);
  Call pop();

  std::vector<Call> heap_;
  std::vector<Call> deferred_;
  uint64_t nextSeq_ = 1;
};

}  // namespace tw
