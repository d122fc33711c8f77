#pragma once
// Base of everything that can be destroyed while others still refer to it.
// References hold a slot and a generation; a destroyed object's slot moves to
// a new generation, so old references read as missing instead of dangling.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Log.h"

namespace tw {

struct Handle {
  uint32_t slot = 0;  // 0 is never used
  uint32_t gen = 0;
  constexpr bool operator==(const Handle&) const = default;
};

class Object {
 public:
  Object();
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  Handle handle() const { return handle_; }
  // The live object behind a handle, or null.
  static Object* lookup(Handle h) {
    // One read of one slot: references are looked up very often.
    if (h.slot >= slots_.size()) return nullptr;
    const Slot& s = slots_[h.slot];
    return s.gen == h.gen ? s.object : nullptr;
  }

 private:
  struct Slot {
    Object* object = nullptr;
    uint32_t gen = 0;
  };
  static std::vector<Slot> slots_;   // by handle slot; slot 0 stays unused
  static std::vector<uint32_t> free_;
  Handle handle_;
};

// A checkable reference to a live object of type T (a scene object or a
// component). Reads as null once the object is destroyed.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) : h_(p ? static_cast<const Object*>(p)->handle() : Handle{}) {}

  T* get() const { return h_.slot ? static_cast<T*>(Object::lookup(h_)) : nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool alive() const { return get() != nullptr; }
  void reset() { h_ = {}; }
  Handle handle() const { return h_; }
  bool operator==(const Ref& o) const { return get() == o.get(); }
  bool operator==(const T* p) const { return get() == p; }

  // Calls f on the referenced object; a missing reference logs one error
  // line naming the call and the caller goes on.
  template <class F>
  void with(std::string_view call, F&& f) const {
    if (T* p = get()) {
      f(*p);
    } else {
      Log::error(std::string("missing reference: ") + std::string(call));
    }
  }

 private:
  Handle h_;
};

}  // namespace tw
