/*
 * Gives each object a slot and generation in one shared table, so that a handle can be checked
 * after its object is gone.
 */
#include "engine/scene/Object.h"

#include <vector>

namespace tw {
namespace {

// Entry 0 is reserved: a default handle matches its generation 0 and finds null.
struct HandleTable {
  std::vector<Object*> objects{nullptr};
  std::vector<uint32_t> gens{0};
  std::vector<uint32_t> free;
};

HandleTable& table() {
  static HandleTable t;
  return t;
}

}  // namespace

Object::Object() {
  auto& t = table();
  if (!t.free.empty()) {
    handle_.slot = t.free.back();
    t.free.pop_back();
  } else {
    handle_.slot = static_cast<uint32_t>(t.objects.size());
    t.objects.push_back(nullptr);
    t.gens.push_back(1);
  }
  handle_.gen = t.gens[handle_.slot];
  t.objects[handle_.slot] = this;
}

Object::~Object() {
  auto& t = table();
  t.objects[handle_.slot] = nullptr;
  // Outdates old handles before the slot is reused: slot 5 at generation 1 comes back as
  // generation 2.
  ++t.gens[handle_.slot];
  t.free.push_back(handle_.slot);
}

Object* Object::lookup(Handle h) {
  auto& t = table();
  if (h.slot >= t.objects.size() || t.gens[h.slot] != h.gen) return nullptr;
  return t.objects[h.slot];
}

}  // namespace tw
