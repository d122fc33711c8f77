/*
 * Keeps delayed calls in a binary heap with the earliest due time on top, equal times in
 * scheduling order. Cancelling only flags an entry where it lies; a flagged one leaves when it is
 * popped or when compaction sweeps the heap. A run pops what the clock has reached, resolves the
 * component's handle and calls the operation.
 */
#include "engine/core/CallScheduler.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Reflection.h"
#include "engine/math/Mathf.h"
#include "engine/scene/Component.h"

namespace tw {

int64_t CallScheduler::orderOf(double due) {
  // Due times are ordered in 0.1 µs steps, which fit 64 bits up to here; a
  // due time past it (or infinite) sorts last, as it never comes.
  constexpr double kLimit = 9.2e11;
  // Written as a negated test so that NaN also lands here and sorts last. In range, 0.06 becomes
  // 600000.
  if (!(due < kLimit)) return INT64_MAX;
  if (due <= -kLimit) return INT64_MIN;
  return std::llround(due * 1e7);
}

void CallScheduler::push(Call c) {
  c.order = orderOf(c.due);
  heap_.push_back(c);
  std::push_heap(heap_.begin(), heap_.end(), later);
}

CallScheduler::Call CallScheduler::pop() {
  std::pop_heap(heap_.begin(), heap_.end(), later);
  Call c = heap_.back();
  heap_.pop_back();
  if (c.cancelled) --cancelled_;
  return c;
}

void CallScheduler::schedule(Component* c, const OpInfo* op, double due, double period,
                             uint64_t frame) {
  push({c->handle(), op, due, period, nextSeq_++, frame, 0, false});
}

void CallScheduler::markCancelled(Call& c) {
  if (c.cancelled) return;
  c.cancelled = true;
  ++cancelled_;
}

void CallScheduler::compactIfMostlyCancelled() {
  // With 64 cancelled, a heap of 100 is swept (128 >= 100) but one of 200 is not. Erasing breaks
  // the heap order, hence the rebuild.
  if (cancelled_ < 64 || cancelled_ * 2 < heap_.size()) return;
  std::erase_if(heap_, [](const Call& c) { return c.cancelled; });
  std::make_heap(heap_.begin(), heap_.end(), later);
  cancelled_ = 0;
}

void CallScheduler::cancel(const Component* c, std::string_view name) {
  for (auto& call : heap_)
    if (call.component == c->handle() && call.op->name == name) markCancelled(call);
  // Calls held back during a run are cancelled in place; they never count in cancelled_.
  for (auto& call : deferred_)
    if (call.component == c->handle() && call.op->name == name) call.cancelled = true;
  compactIfMostlyCancelled();
}

void CallScheduler::cancelAll(const Component* c) {
  for (auto& call : heap_)
    if (call.component == c->handle()) markCancelled(call);
  for (auto& call : deferred_)
    if (call.component == c->handle()) call.cancelled = true;
  compactIfMostlyCancelled();
}

bool CallScheduler::isPending(const Component* c, std::string_view name) const {
  for (auto* list : {&heap_, &deferred_})
    for (auto& call : *list)
      if (!call.cancelled && call.component == c->handle() && call.op->name == name) return true;
  return false;
}

bool CallScheduler::isAnyPending(const Component* c) const {
  for (auto* list : {&heap_, &deferred_})
    for (auto& call : *list)
      if (!call.cancelled && call.component == c->handle()) return true;
  return false;
}

void CallScheduler::run(double clock, uint64_t frame) {
  while (!heap_.empty() && mathf::clockReached(clock, heap_.front().due)) {
    Call call = pop();
    if (call.cancelled) continue;
    auto* target = static_cast<Component*>(Object::lookup(call.component));
    if (!target) continue;  // its component was destroyed
    // Pushing it straight back would make this loop pop it again without end.
    if (call.frame == frame) {
      deferred_.push_back(call);
      continue;
    }
    // Queued before the call, so the operation can cancel its own repetition. The next time counts
    // from the due time, not the clock: due 1.0, period 0.1 and clock 1.25 fire at 1.0, 1.1 and
    // 1.2.
    if (call.period > 0) {
      Call next = call;
      next.due += call.period;
      push(next);
    }
    call.op->call(target, OpArg{});
  }
  for (auto& d : deferred_)
    if (!d.cancelled) push(d);
  deferred_.clear();
}

}  // namespace tw
