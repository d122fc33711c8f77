#include "engine/core/CallScheduler.h"

#include <algorithm>

#include "engine/core/Reflection.h"
#include "engine/math/Mathf.h"
#include "engine/scene/Component.h"

namespace tw {

void CallScheduler::push(const Call& c) {
  heap_.push_back(c);
  std::push_heap(heap_.begin(), heap_.end(), later);
}

CallScheduler::Call CallScheduler::pop() {
  std::pop_heap(heap_.begin(), heap_.end(), later);
  Call c = heap_.back();
  heap_.pop_back();
  return c;
}

void CallScheduler::schedule(Component* c, const OpInfo* op, double due, double period,
                             uint64_t frame) {
  push({c->handle(), op, due, period, nextSeq_++, frame, false});
}

void CallScheduler::cancel(const Component* c, std::string_view name) {
  for (auto& call : heap_)
    if (call.component == c->handle() && call.op->name == name) call.cancelled = true;
}

void CallScheduler::cancelAll(const Component* c) {
  for (auto& call : heap_)
    if (call.component == c->handle()) call.cancelled = true;
}

bool CallScheduler::isPending(const Component* c, std::string_view name) const {
  for (auto& call : heap_)
    if (!call.cancelled && call.component == c->handle() && call.op->name == name) return true;
  return false;
}

bool CallScheduler::isAnyPending(const Component* c) const {
  for (auto& call : heap_)
    if (!call.cancelled && call.component == c->handle()) return true;
  return false;
}

void CallScheduler::run(double clock, uint64_t frame) {
  while (!heap_.empty() && mathf::clockReached(clock, heap_.front().due)) {
    Call call = pop();
    if (call.cancelled) continue;
    auto* target = static_cast<Component*>(Object::lookup(call.component));
    if (!target) continue;  // its component was destroyed
    if (call.frame == frame) {
      deferred_.push_back(call);
      continue;
    }
    if (call.period > 0) {
      Call next = call;
      next.due += call.period;
      push(next);
    }
    call.op->call(target, OpArg{});
  }
  for (auto& d : deferred_) push(d);
  deferred_.clear();
}

}  // namespace tw
