/*
 * Resumes suspended coroutines from a vector of entries, one for each routine, and supplies the
 * memory their frames live in. start() takes over the frame and runs it through resume(); settle()
 * then reads from the promise what the routine waits for, or destroys it and wakes the routine
 * that awaited it. In each frame beginFrame() has to sample the awaited operations before update()
 * resumes what is ready. Ended entries keep their place with an empty handle until update() erases
 * them. Starting a routine can reallocate the vector, so entries are looked up again by id after
 * routine code has run.
 */
#include "engine/core/RoutineRunner.h"

#include <algorithm>
#include <exception>
#include <string>

#include "engine/core/Log.h"
#include "engine/math/Mathf.h"
#include "engine/scene/GameObject.h"

namespace tw {

// ---- frame pool ----------------------------------------------------------

namespace {
// Sizes are rounded up to multiples of 64 bytes, and the multiple is the list index: a 200-byte
// frame gives (200 + 63) / 64 = 4, a 256-byte block. Index 63, 4032 bytes, is the last one pooled.
constexpr std::size_t kClass = 64;
constexpr std::size_t kClasses = 64;  // frames up to 4 KiB come from the pool
struct FreeBlock {
  FreeBlock* next;
};
// There is no lock, so frames must be allocated and freed on one thread.
FreeBlock* gFree[kClasses] = {};
}  // namespace

void* allocateRoutineFrame(std::size_t size) {
  std::size_t c = (size + kClass - 1) / kClass;
  if (c < kClasses) {
    if (FreeBlock* b = gFree[c]) {
      gFree[c] = b->next;
      return b;
    }
    return ::operator new(c * kClass);
  }
  return ::operator new(size);
}

// Has to compute the same class as the allocation did, or a block would land in a list of another
// size. Pooled blocks are kept for reuse and not given back to the heap.
void freeRoutineFrame(void* p, std::size_t size) {
  std::size_t c = (size + kClass - 1) / kClass;
  if (c < kClasses) {
    auto* b = static_cast<FreeBlock*>(p);
    b->next = gFree[c];
    gFree[c] = b;
    return;
  }
  ::operator delete(p);
}

// Swallowing the exception lets the coroutine reach its final suspension, so an awaiting routine
// continues as after a normal finish.
void Routine::promise_type::unhandled_exception() {
  try {
    throw;
  } catch (const std::exception& e) {
    Log::error(std::string("routine stopped by an exception: ") + e.what());
  } catch (...) {
    Log::error("routine stopped by an exception");
  }
}

bool Routine::Awaiter::await_ready() { return !child || !*child; }

// Returning true leaves the parent suspended, false lets it go on at once. While start() runs the
// child, childEntryId is 0 and the parent is still marked running, so a child that finishes right
// there does not resume the parent from settle().
bool Routine::Awaiter::await_suspend(std::coroutine_handle<promise_type> parent) {
  auto& pp = parent.promise();
  RoutineRunner* runner = pp.runner;
  if (!runner) return false;
  const RoutineRunner::Entry* pe = runner->find(pp.entryId);
  pp.wait = WaitKind::Routine;
  pp.childEntryId = 0;
  // A routine asked to stop ends at this suspension; its child never starts.
  if (pe && pe->stopRequested) return true;
  auto* owner = pe ? static_cast<Component*>(Object::lookup(pe->owner)) : nullptr;
  uint64_t id = runner->start(owner, std::move(*child), pp.entryId);
  // start() may have grown the vector, so the earlier pointer can dangle; pp lives in the
  // coroutine frame and stays put.
  pe = runner->find(pp.entryId);
  if (pe && pe->stopRequested) {
    // Stopped while the child ran (say, it deactivated the object): both end
    // here instead of the awaiting one running on as if the child had finished.
    pp.childEntryId = id;
    return true;
  }
  if (!id) {
    // Finished without waiting: the awaiting routine goes straight on.
    pp.wait = WaitKind::None;
    return false;
  }
  pp.childEntryId = id;
  return true;
}

// ---- runner --------------------------------------------------------------

RoutineRunner::~RoutineRunner() { clear(); }

void RoutineRunner::clear() {
  for (auto& e : entries_)
    if (e.h) e.h.destroy();
  entries_.clear();
}

// Entries are appended with rising ids and removed in place, so they stay
// sorted by id.
RoutineRunner::Entry* RoutineRunner::find(uint64_t id) {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), id,
                             [](const Entry& e, uint64_t v) { return e.id < v; });
  // The handle test hides entries that have ended but are not erased yet.
  return it != entries_.end() && it->id == id && it->h ? &*it : nullptr;
}

const RoutineRunner::Entry* RoutineRunner::find(uint64_t id) const {
  return const_cast<RoutineRunner*>(this)->find(id);
}

uint64_t RoutineRunner::start(Component* owner, Routine&& routine, uint64_t parent) {
  Routine::Handle h = routine.release();
  if (!h) return 0;
  uint64_t id = nextId_++;
  h.promise().entryId = id;
  h.promise().runner = this;
  Handle object = owner ? owner->gameObject().handle() : Handle{};
  // The entry must exist before resume(), because the routine may await a child or be stopped
  // during this first run.
  entries_.push_back({id, h, owner ? owner->handle() : Handle{}, object, parent, 0, 0, 0,
                      ~uint64_t{0}, frame_, false, false, false});
  resume(id, false);
  return find(id) ? id : 0;
}

void RoutineRunner::resume(uint64_t id, bool fromSeconds) {
  Entry* e = find(id);
  if (!e) return;
  // Only an unbroken chain of seconds waits keeps its old due time; after another kind of wait the
  // next one counts from the clock.
  if (!fromSeconds) e->lastSecondsFrame = ~uint64_t{0};
  e->lastResumeFrame = frame_;
  e->running = true;
  Routine::Handle h = e->h;
  h.resume();
  settle(id);
}

// Reads what the routine waits for now that it has suspended.
void RoutineRunner::settle(uint64_t id) {
  Entry* e = find(id);
  if (!e) return;
  e->running = false;
  auto& p = e->h.promise();
  if (e->stopRequested || p.wait == WaitKind::Finished || e->h.done()) {
    // Both ids are copied out first, since destroying the frame also destroys the promise that
    // holds the child id.
    uint64_t parent = p.wait == WaitKind::Finished && !e->stopRequested ? e->parent : 0;
    uint64_t child = e->stopRequested ? awaitedChild(*e) : 0;
    destroyEntry(*e);
    if (child) stop(child);
    if (parent) {
      Entry* pe = find(parent);
      if (pe && pe->h.promise().wait == WaitKind::Routine && pe->h.promise().childEntryId == id &&
          !pe->running)
        resume(parent, false);
    }
    return;
  }
  switch (p.wait) {
    case WaitKind::Frame:
      e->waitFrame = frame_ + 1;
      break;
    case WaitKind::Seconds: {
      // A wait due at 1.00 and resumed at clock 1.01 puts a following 0.02 wait at 1.02, not 1.03,
      // so frame lateness does not add up.
      double base = e->lastSecondsFrame == frame_ ? e->lastSecondsDue : clock_;
      e->due = base + p.waitSeconds;
      break;
    }
    case WaitKind::Operation:
      e->operationDone = false;
      break;
    default:
      break;
  }
}

void RoutineRunner::destroyEntry(Entry& e) {
  if (e.h) e.h.destroy();
  e.h = {};
}

uint64_t RoutineRunner::awaitedChild(const Entry& e) {
  return e.h && e.h.promise().wait == WaitKind::Routine ? e.h.promise().childEntryId : 0;
}

void RoutineRunner::stop(uint64_t id) {
  Entry* e = find(id);
  if (!e) return;
  if (e->running) {
    // Never destroy a frame that is executing: it ends when it next suspends.
    e->stopRequested = true;
  } else {
    uint64_t child = awaitedChild(*e);
    destroyEntry(*e);
    if (child) stop(child);
  }
}

void RoutineRunner::stopAllOf(const Component* owner) {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].h && entries_[i].owner == owner->handle()) stop(entries_[i].id);
}

void RoutineRunner::stopAllOn(const GameObject* object) {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].h && entries_[i].object == object->handle()) stop(entries_[i].id);
}

bool RoutineRunner::isRunning(uint64_t id) const { return find(id) != nullptr; }

size_t RoutineRunner::count() const {
  size_t n = 0;
  for (auto& e : entries_) n += e.h ? 1 : 0;
  return n;
}

void RoutineRunner::beginFrame() {
  for (auto& e : entries_) {
    if (!e.h || e.running || e.operationDone) continue;
    auto& p = e.h.promise();
    // A null operation counts as done, so its routine is not left waiting forever.
    if (p.wait == WaitKind::Operation) e.operationDone = !p.operation || p.operation->isDone();
  }
}

void RoutineRunner::update(double clock, uint64_t frame) {
  setNow(clock, frame);
  // Routines started during this pass land beyond n; they have already run up to their first wait.
  size_t n = entries_.size();
  for (size_t i = 0; i < n; ++i) {
    Entry& e = entries_[i];
    // A routine that already ran in this frame, for instance woken by its child, is skipped even
    // if its new wait is over.
    if (!e.h || e.running || e.lastResumeFrame == frame) continue;
    // A routine whose component went away stops with it.
    if (e.owner.slot && !Object::lookup(e.owner)) {
      destroyEntry(e);
      continue;
    }
    auto& p = e.h.promise();
    bool ready = false, fromSeconds = false;
    switch (p.wait) {
      case WaitKind::Frame:
        ready = frame >= e.waitFrame;
        break;
      case WaitKind::Seconds:
        ready = mathf::clockReached(clock, e.due);
        fromSeconds = ready;
        break;
      case WaitKind::Operation:
        ready = e.operationDone;
        break;
      case WaitKind::None:
        ready = true;
        break;
      default:
        break;
    }
    if (!ready) continue;
    if (fromSeconds) {
      e.lastSecondsDue = e.due;
      e.lastSecondsFrame = frame;
    }
    resume(e.id, fromSeconds);
  }
  // Erasing waits until the pass is over so that indexes do not shift, and it keeps the id order
  // find() relies on.
  std::erase_if(entries_, [](const Entry& e) { return !e.h; });
}

}  // namespace tw
