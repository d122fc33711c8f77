#include "engine/replay/StateHash.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/core/SettingsStore.h"
#include "engine/platform/Platform.h"
#include "engine/runtime/Engine.h"

namespace tw {

namespace {

// FNV-1a style mixing over the state, eight bytes at a time, in lanes
// that do not wait on each other: names and flags, positions and scales,
// rotations, and two for component fields (taken in turns, field by field).
struct Hasher final : FieldHash {
  enum Lane { kNames, kPlaces, kTurns, kFields, kFields2 };
  uint64_t h[5] = {14695981039346656037ull, 0x9e3779b97f4a7c15ull, 0xc2b2ae3d27d4eb4full,
                   0x165667b19e3779f9ull, 0x27d4eb2f165667c5ull};
  Lane field = kFields;  // the lane of the field being taken
  static constexpr size_t kMaxPlaces = 8;
  std::string_view places[kMaxPlaces];
  size_t placeCount = 0;

  static void mix(uint64_t& x, uint64_t v) {
    x ^= v;
    x *= 1099511628211ull;
    x ^= x >> 29;
  }
  void u64(uint64_t v, Lane lane = kNames) { mix(h[lane], v); }
  // A text's own hash does not wait on the lane's, so that the hashes of
  // the many names in a row can be worked out side by side.
  static uint64_t textHash(std::string_view s) {
    uint64_t x = 14695981039346656037ull;
    mix(x, s.size());
    const char* p = s.data();
    size_t n = s.size();
    for (; n >= 8; p += 8, n -= 8) {
      uint64_t w;
      std::memcpy(&w, p, 8);
      mix(x, w);
    }
    if (n) {
      // Gathered in a register: a short copy through memory makes the
      // 8-byte read after it wait for the bytes' stores.
      uint64_t w = 0;
      for (size_t i = 0; i < n; ++i)
        w |= static_cast<uint64_t>(static_cast<uint8_t>(p[i])) << (8 * i);
      mix(x, w);
    }
    return x;
  }
  void text(std::string_view s, Lane lane) { u64(textHash(s), lane); }
  // A field's text, each place in it taken as its number.
  void text(std::string_view s) override {
    for (;;) {
      size_t at = std::string_view::npos, length = 0;
      uint64_t which = 0;
      for (size_t i = 0; i < placeCount; ++i) {
        size_t found = places[i].empty() ? std::string_view::npos : s.find(places[i]);
        // Where one place holds another (the app data folder inside the data
        // folder, as by default), the longer one counts: a text names the
        // same place whether or not the folders nest in this run.
        if (found < at ||
            (found == at && found != std::string_view::npos && places[i].size() > length)) {
          at = found;
          length = places[i].size();
          which = i + 1;
        }
      }
      if (at == std::string_view::npos) return text(s, field);
      text(s.substr(0, at), field);
      u64(0x706c616365000000ull + which, field);
      s.remove_prefix(at + length);
    }
  }
  void name(std::string_view s) { text(s, kNames); }
  // Rounded to 1e-4, so that the last bits of a float do not count.
  void real(double v, Lane lane = kNames) {
    double scaled = v * 1e4;
    if (std::isfinite(scaled) && std::fabs(scaled) < 9e18) {
      // Half away from zero, as llround, without its cost.
      u64(static_cast<uint64_t>(static_cast<int64_t>(scaled + (scaled < 0 ? -0.5 : 0.5))), lane);
    } else {
      u64(std::isnan(v) ? 0x7ff8000000000001ull : (v > 0 ? 0x7ff0000000000001ull : 1), lane);
    }
  }
  void vec(Vec3 v, Lane lane) {
    real(v.x, lane);
    real(v.y, lane);
    real(v.z, lane);
  }
  // A component field's value.
  void whole(int64_t v) override { u64(static_cast<uint64_t>(v), field); }
  void number(double v) override { real(v, field); }
  void object(const GameObject* o) override {
    // By its path of names up to its root: the same object in another run.
    if (!o) return u64(0x6e756c6c, field);
    int depth = 0;
    for (const Transform* t = &o->transform(); t; t = t->parent(), ++depth)
      text(t->gameObject().name(), field);
    u64(static_cast<uint64_t>(depth), field);
  }

  uint64_t value() const {
    uint64_t v = h[kNames];
    for (uint64_t x : {h[kPlaces], h[kTurns], h[kFields], h[kFields2]}) {
      v ^= x + 0x9e3779b97f4a7c15ull + (v << 6) + (v >> 2);
      v *= 1099511628211ull;
    }
    return v;
  }
};

void hashObject(Hasher& h, const GameObject& o) {
  h.name(o.name());
  h.name(o.tag());
  h.u64(static_cast<uint64_t>(o.layer()) << 1 | (o.activeSelf() ? 1 : 0));
  const Transform& t = o.transform();
  h.vec(t.localPosition(), Hasher::kPlaces);
  h.vec(t.localScale(), Hasher::kPlaces);
  Quat q = t.localRotation();
  h.real(q.x, Hasher::kTurns);
  h.real(q.y, Hasher::kTurns);
  h.real(q.z, Hasher::kTurns);
  h.real(q.w, Hasher::kTurns);
  h.u64(o.components().size());
  for (const auto& c : o.components()) {
    h.name(c->typeName());
    h.u64(c->enabled());
    // Every declared field of the type and its bases, each after its place
    // in the list, so that a value cannot pass for its neighbour's.
    uint64_t index = 0;
    for (const TypeInfo* t = c->type(); t; t = t->base) {
      for (const FieldInfo& f : t->fields) {
        ++index;
        if (!f.hash) continue;
        h.field = index & 1 ? Hasher::kFields : Hasher::kFields2;
        h.u64(index, h.field);
        f.hash(c.get(), h);
      }
    }
  }
  const auto& children = t.children();
  h.u64(children.size());
  for (const Transform* child : children) hashObject(h, child->gameObject());
}

void hashScene(Hasher& h, const Scene& s) {
  h.name(s.name());
  h.u64(s.roots().size());
  for (const GameObject* o : s.roots()) hashObject(h, *o);
}

}  // namespace

uint64_t stateHash(Engine& engine, std::span<const std::string> places) {
  Hasher h;
  h.places[h.placeCount++] = engine.platform().persistentDataPath().native();
  for (const std::string& p : places)
    if (h.placeCount < Hasher::kMaxPlaces) h.places[h.placeCount++] = p;
  for (const auto& s : engine.scenes()) hashScene(h, *s);
  if (const Scene* p = engine.persistentScene()) hashScene(h, *p);
  engine.prefs().visit([&h](std::string_view key, const auto& v) {
    h.name(key);
    using V = std::decay_t<decltype(v)>;
    if constexpr (std::is_same_v<V, int>) {
      h.u64(1);
      h.u64(static_cast<uint64_t>(static_cast<int64_t>(v)));
    } else if constexpr (std::is_same_v<V, float>) {
      h.u64(2);
      h.real(v);
    } else {
      h.u64(3);
      h.name(v);
    }
  });
  h.real(engine.time().timeScale());
  return h.value();
}

std::string stateHashText(uint64_t hash) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(hash));
  return buf;
}

}  // namespace tw
