#include "engine/core/Object.h"

namespace tw {

// Constant-initialised (empty vectors), so ready before any static object.
std::vector<Object::Slot> Object::slots_;
std::vector<uint32_t> Object::free_;

Object::Object() {
  if (slots_.empty()) slots_.push_back({});  // slot 0: never an object's
  if (!free_.empty()) {
    handle_.slot = free_.back();
    free_.pop_back();
  } else {
    handle_.slot = static_cast<uint32_t>(slots_.size());
    slots_.push_back({nullptr, 1});
  }
  Slot& s = slots_[handle_.slot];
  handle_.gen = s.gen;
  s.object = this;
}

Object::~Object() {
  Slot& s = slots_[handle_.slot];
  s.object = nullptr;
  ++s.gen;
  free_.push_back(handle_.slot);
}

}  // namespace tw
