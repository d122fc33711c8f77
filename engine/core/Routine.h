#pragma once
// Step routines: C++20 coroutines that run across frames.
//
//   Routine TypeText(std::string text) {
//     for (char ch : text) {
//       label->append(ch);
//       co_await WaitSeconds{0.02};
//     }
//   }
//
// A routine is started on a component (Component::startRoutine) and runs up to
// its first wait before the start call returns. It stops when its component is
// destroyed or its object is deactivated or destroyed.
#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace tw {

class RoutineRunner;

// Something a routine can wait for: a web request, a bundle load, a scene load.
class PendingOperation {
 public:
  virtual ~PendingOperation() = default;
  virtual bool isDone() const = 0;
  virtual float progress() const { return isDone() ? 1.0f : 0.0f; }
};

enum class WaitKind : uint8_t { None, Frame, Seconds, Operation, Routine, Finished };

// Coroutine frames come from a small free-list pool, so starting routines in
// steady play does not touch the heap once the pool is warm.
void* allocateRoutineFrame(std::size_t size);
void freeRoutineFrame(void* p, std::size_t size);

class Routine {
 public:
  struct promise_type {
    WaitKind wait = WaitKind::None;
    double waitSeconds = 0;
    const PendingOperation* operation = nullptr;
    uint64_t entryId = 0;        // set once the runner owns it
    uint64_t childEntryId = 0;   // the routine this one waits for
    RoutineRunner* runner = nullptr;

    Routine get_return_object() {
      return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept {
      wait = WaitKind::Finished;
      return {};
    }
    void return_void() {}
    void unhandled_exception();

    static void* operator new(std::size_t size) { return allocateRoutineFrame(size); }
    static void operator delete(void* p, std::size_t size) { freeRoutineFrame(p, size); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : h_(h) {}
  Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (h_) h_.destroy();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() {
    if (h_) h_.destroy();
  }

  Handle release() { return std::exchange(h_, {}); }
  explicit operator bool() const { return static_cast<bool>(h_); }

  // Awaiting a routine starts it on the same component and resumes the
  // awaiting one when it has finished.
  struct Awaiter {
    Routine* child;
    uint64_t childId = 0;
    bool await_ready();
    bool await_suspend(std::coroutine_handle<promise_type> parent);
    void await_resume() {}
  };
  Awaiter operator co_await() && { return Awaiter{this}; }

 private:
  Handle h_;
};

// Resumes in the next frame.
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<Routine::promise_type> h) const noexcept {
    h.promise().wait = WaitKind::Frame;
  }
  void await_resume() const noexcept {}
};

// Resumes once `seconds` of scaled time have passed; chained waits do not drift.
struct WaitSeconds {
  double seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<Routine::promise_type> h) const noexcept {
    h.promise().wait = WaitKind::Seconds;
    h.promise().waitSeconds = seconds;
  }
  void await_resume() const noexcept {}
};

// Resumes in the first frame after the operation is done. The operation must
// outlive the wait (hold it in the routine's own locals).
struct WaitUntilDone {
  const PendingOperation* operation;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<Routine::promise_type> h) const noexcept {
    h.promise().wait = WaitKind::Operation;
    h.promise().operation = operation;
  }
  void await_resume() const noexcept {}
};

}  // namespace tw
