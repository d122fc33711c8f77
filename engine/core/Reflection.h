#pragma once
// Type and field descriptions of components, by their exact names. A
// component declares its fields and operations once, beside the class:
//
//   TW_REFLECT(Timer, Component) {
//     TW_FIELD(timeLeft);
//     TW_FIELD(stop);
//     TW_OP(StartTimer);
//   }
//
// Scene files, the headless runner, the host bridge and delayed calls all go
// through these descriptions.
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Asset.h"
#include "engine/core/Object.h"
#include "engine/math/Color.h"
#include "engine/math/Quat.h"
#include "engine/math/Vector.h"

namespace tw {

using json = nlohmann::json;

class Component;
class GameObject;
class TypeInfo;
class Routine;

// A template reference: the root of a template's object tree (or any live
// object used as one). Spawning copies it.
struct TemplateRef {
  Ref<GameObject> object;
  TemplateRef() = default;
  // Not explicit, so that a plain object pointer can be assigned to a template field.
  TemplateRef(GameObject* o);
  GameObject* get() const;
  explicit operator bool() const { return get() != nullptr; }
};

// Turns data references into live objects: `{"ref": id}` in scene files,
// selectors in the runner.
class RefResolver {
 public:
  virtual ~RefResolver() = default;
  // The field conversions deal with JSON null themselves, so a null result from these methods
  // means failure, and err should say why.
  virtual GameObject* object(const json& j, std::string& err) = 0;
  virtual GameObject* templ(const json& j, std::string& err) = 0;
  virtual std::shared_ptr<Asset> asset(std::string_view kind, const json& j, std::string& err) = 0;
};

// Maps references of a copied tree onto the copy's own parts.
class RefRemap {
 public:
  virtual ~RefRemap() = default;
  // The result is cast back to the type of the reference passed in, so it must be an object of
  // that same kind.
  virtual Object* map(Object* o) = 0;
};

// Runtime helpers the field templates need, defined with the scene model.
Component* findComponentOn(GameObject* object, const TypeInfo* type, int index);
// GameObject and Component are only declared here, so the templates below reach their members
// through these functions.
GameObject* ownerOf(const Component* c);
std::string objectPath(const GameObject* object);
std::string templateName(const GameObject* object);
void startRoutineFor(Component* owner, Routine&& routine);
template <class T>
const TypeInfo* typeOf();

// Operations take up to two arguments; an action (a call without arguments)
// is only ever the second.
enum class ArgType { None, Bool, Int, Float, String, Object, Action };
const char* argTypeName(ArgType t);

// One argument of a call by name. Nothing is converted according to type: the operation reads the
// member that fits its own parameter, so a caller must fill f, not i, for a float parameter.
struct OpArg {
  ArgType type = ArgType::None;
  bool b = false;
  int i = 0;
  float f = 0;
  // Borrowed text, which has to stay alive for the whole call.
  std::string_view s;
  GameObject* o = nullptr;
  std::function<void()> action;
  // The second argument of a two-argument operation; null reads as that
  // argument type's zero (an empty action does nothing).
  const OpArg* second = nullptr;
};

// Takes a field's value into the state hash of record and replay
// (engine/replay/StateHash.h) without allocating: numbers are rounded by the
// taker, objects are named by their path.
class FieldHash {
 public:
  // Takes flags, whole numbers and enum values, and also the length of a list ahead of its
  // entries.
  virtual void whole(int64_t v) = 0;
  virtual void number(double v) = 0;
  virtual void text(std::string_view s) = 0;
  virtual void object(const GameObject* o) = 0;  // null for none

 protected:
  // Protected and not virtual: a hasher is passed by reference and cannot be deleted through this
  // type.
  ~FieldHash() = default;
};

// One field as a set of closures. They cast the Component without a check, so the component passed
// must be of the type that declared the field or of one derived from it.
struct FieldInfo {
  std::string name;
  std::string typeName;
  bool isStatic = false;
  std::function<json(const Component*)> get;
  // Returns false with the reason in the last argument when the JSON does not fit.
  std::function<bool(Component*, const json&, RefResolver&, std::string&)> set;
  // Copies the value from src to dst while spawning; null for derived values.
  std::function<void(Component*, const Component*, RefRemap&)> copy;
  // For reference fields and lists of them: the object at an index (−1 for a
  // single reference), for selectors such as `#Type.field[n]`.
  std::function<GameObject*(const Component*, int)> refAt;
  // Feeds the value to a state hash; null for derived values (a property
  // that is not copied) and for values that carry no state of their own
  // (event listeners).
  std::function<void(const Component*, FieldHash&)> hash;
};

// One operation callable by name. Callers read arg and arg2 to learn which OpArg members to fill;
// call casts the component unchecked, as the field closures do.
struct OpInfo {
  std::string name;
  ArgType arg = ArgType::None;
  ArgType arg2 = ArgType::None;  // None unless it takes two arguments
  std::function<void(Component*, const OpArg&)> call;
};

// Bits of the per-frame hooks a type overrides; only those get dispatched.
enum HookBits : uint32_t {
  // Each value is a separate bit, so hooks can be combined: update and late together give 1 | 4 =
  // 5.
  kHookUpdate = 1,
  kHookFixed = 2,
  kHookLate = 4,
  kHookRootMotion = 8,
  // Callbacks: the physics and particle systems skip objects with no
  // component that listens.
  kHookTrigger = 16,
  kHookContact = 32,
  kHookParticle = 64,
};

class TypeInfo {
 public:
  std::string name;
  // The find methods climb this chain, so a type need not repeat the fields and operations of its
  // base.
  const TypeInfo* base = nullptr;
  std::type_index cppType = typeid(void);
  std::function<Component*()> create;  // null for abstract types
  std::vector<FieldInfo> fields;
  std::vector<FieldInfo> statics;
  std::vector<OpInfo> ops;
  uint32_t hooks = 0;

  bool isA(const TypeInfo* other) const;
  const FieldInfo* findField(std::string_view n) const;
  const FieldInfo* findStatic(std::string_view n) const;
  const OpInfo* findOp(std::string_view n) const;
};

class TypeRegistry {
 public:
  static TypeRegistry& instance();
  const TypeInfo* find(std::string_view name) const;
  const TypeInfo* find(std::type_index t) const;
  TypeInfo& add(std::type_index t, std::string name);
  std::vector<const TypeInfo*> all() const;

 private:
  // Together with the transparent equal_to<>, this lets byName_ be searched with a string_view
  // without building a std::string for each lookup.
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  // Owns the descriptions. Each sits behind a unique_ptr, so the raw pointers in both maps and in
  // typeOf's cache stay valid when this vector grows.
  std::vector<std::unique_ptr<TypeInfo>> types_;  // in registration order
  // Scene loads look a type up for every component they place.
  std::unordered_map<std::string, TypeInfo*, NameHash, std::equal_to<>> byName_;
  std::unordered_map<std::type_index, TypeInfo*> byType_;
};

// Caches the registry's answer once per T. A miss is not kept, so a call made before T is
// registered returns null and a later one looks again.
template <class T>
const TypeInfo* typeOf() {
  static const TypeInfo* cached = nullptr;
  if (!cached) cached = TypeRegistry::instance().find(std::type_index(typeid(T)));
  return cached;
}

// ---- value conversion ---------------------------------------------------

template <class T, class = void>
struct FieldTraits;

template <>
struct FieldTraits<int> {
  static constexpr const char* kName = "int";
  static json toJson(int v) { return v; }
  static bool fromJson(const json& j, int& v, RefResolver&, std::string& err) {
    if (j.is_number_integer()) {
      auto x = j.get<int64_t>();
      if (x >= INT32_MIN && x <= INT32_MAX) return v = static_cast<int>(x), true;
    } else if (j.is_number_unsigned() && j.get<uint64_t>() <= INT32_MAX) {
      return v = static_cast<int>(j.get<uint64_t>()), true;
    } else if (j.is_number_float()) {
      // In range first: converting a larger value would be undefined.
      double d = j.get<double>();
      // A fraction is refused rather than rounded: 3.0 reads as 3, while 3.5 differs from its
      // truncated value and falls through to the error. NaN fails the comparisons too.
      if (d >= INT32_MIN && d <= INT32_MAX && d == std::trunc(d))
        return v = static_cast<int>(d), true;
    }
    err = "expected a whole number";
    return false;
  }
};

template <>
struct FieldTraits<float> {
  static constexpr const char* kName = "float";
  static json toJson(float v) { return v; }
  static bool fromJson(const json& j, float& v, RefResolver&, std::string& err) {
    // Whole numbers are accepted as well, so 2 reads as 2.0, but the text "2" is refused.
    if (!j.is_number()) return err = "expected a number", false;
    v = j.get<float>();
    return true;
  }
};

template <>
struct FieldTraits<double> {
  static constexpr const char* kName = "double";
  static json toJson(double v) { return v; }
  static bool fromJson(const json& j, double& v, RefResolver&, std::string& err) {
    if (!j.is_number()) return err = "expected a number", false;
    v = j.get<double>();
    return true;
  }
};

template <>
struct FieldTraits<bool> {
  static constexpr const char* kName = "bool";
  static json toJson(bool v) { return v; }
  static bool fromJson(const json& j, bool& v, RefResolver&, std::string& err) {
    // Strict on purpose of type: the numbers 0 and 1 are not taken as flags.
    if (!j.is_boolean()) return err = "expected true or false", false;
    v = j.get<bool>();
    return true;
  }
};

template <>
struct FieldTraits<std::string> {
  static constexpr const char* kName = "string";
  static json toJson(const std::string& v) { return v; }
  static bool fromJson(const json& j, std::string& v, RefResolver&, std::string& err) {
    if (!j.is_string()) return err = "expected a text", false;
    v = j.get<std::string>();
    return true;
  }
};

bool readFloats(const json& j, float* out, size_t minCount, size_t maxCount, size_t* count,
                std::string& err);

template <>
struct FieldTraits<Vec2> {
  static constexpr const char* kName = "Vec2";
  static json toJson(Vec2 v) { return json::array({v.x, v.y}); }
  static bool fromJson(const json& j, Vec2& v, RefResolver&, std::string& err) {
    float f[2];
    // Reads into a local array first, so v keeps its old value when an entry is bad. The other
    // vector types below work the same way.
    if (!readFloats(j, f, 2, 2, nullptr, err)) return false;
    v = {f[0], f[1]};
    return true;
  }
};

template <>
struct FieldTraits<Vec3> {
  static constexpr const char* kName = "Vec3";
  static json toJson(Vec3 v) { return json::array({v.x, v.y, v.z}); }
  static bool fromJson(const json& j, Vec3& v, RefResolver&, std::string& err) {
    float f[3];
    if (!readFloats(j, f, 3, 3, nullptr, err)) return false;
    v = {f[0], f[1], f[2]};
    return true;
  }
};

// Rotations read as Euler angles [x, y, z] or a quaternion [x, y, z, w];
// they print as Euler angles.
template <>
struct FieldTraits<Quat> {
  static constexpr const char* kName = "Quat";
  static json toJson(Quat q) {
    // A value that was read as a quaternion therefore prints as three numbers, which fromJson
    // takes back as Euler angles.
    Vec3 e = q.eulerAngles();
    return json::array({e.x, e.y, e.z});
  }
  static bool fromJson(const json& j, Quat& q, RefResolver&, std::string& err) {
    float f[4];
    size_t n = 0;
    if (!readFloats(j, f, 3, 4, &n, err)) return false;
    // The length of the list picks the form: [0, 90, 0] goes through Quat::euler, while [0, 0, 0,
    // 2] is taken as x, y, z, w and scaled to [0, 0, 0, 1].
    q = n == 3 ? Quat::euler(f[0], f[1], f[2]) : Quat{f[0], f[1], f[2], f[3]}.normalized();
    return true;
  }
};

template <>
struct FieldTraits<Color> {
  static constexpr const char* kName = "Color";
  static json toJson(Color c) { return json::array({c.r, c.g, c.b, c.a}); }
  static bool fromJson(const json& j, Color& c, RefResolver&, std::string& err) {
    // Alpha starts at 1 and is overwritten only by a fourth entry, so [1, 0, 0] reads as opaque
    // red.
    float f[4] = {0, 0, 0, 1};
    if (!readFloats(j, f, 3, 4, nullptr, err)) return false;
    c = {f[0], f[1], f[2], f[3]};
    return true;
  }
};

// Enums are stored as their whole-number value, so renumbering the enumerators changes what
// existing data means.
template <class E>
struct FieldTraits<E, std::enable_if_t<std::is_enum_v<E>>> {
  static constexpr const char* kName = "enum";
  static json toJson(E v) { return static_cast<int>(v); }
  static bool fromJson(const json& j, E& v, RefResolver& r, std::string& err) {
    int i = 0;
    if (!FieldTraits<int>::fromJson(j, i, r, err)) return false;
    v = static_cast<E>(i);
    return true;
  }
};

template <>
struct FieldTraits<Ref<GameObject>> {
  static constexpr const char* kName = "GameObject";
  static json toJson(const Ref<GameObject>& r);
  static bool fromJson(const json& j, Ref<GameObject>& v, RefResolver& r, std::string& err);
  static void remap(Ref<GameObject>& v, RefRemap& m);
  static GameObject* target(const Ref<GameObject>& v);
};

// Covers references to Component and the classes derived from it. C must be a complete type here,
// because is_base_of has to see its bases.
template <class C>
struct FieldTraits<Ref<C>, std::enable_if_t<std::is_base_of_v<Component, C>>> {
  static constexpr const char* kName = "Component";
  static json toJson(const Ref<C>& r) {
    // Prints the owner's path alone; which of several components of the type was meant is not
    // written.
    return r.get() ? json(objectPath(ownerOf(r.get()))) : json(nullptr);
  }
  static bool fromJson(const json& j, Ref<C>& v, RefResolver& r, std::string& err) {
    if (j.is_null()) return v = nullptr, true;
    GameObject* o = r.object(j, err);
    if (!o) return false;
    // Several components of one type can sit on an object. {"ref": 7, "index": 1} asks for index
    // 1; without a whole-number "index", or when the data is not a JSON object, index 0 is used.
    int index = j.is_object() && j.contains("index") && j["index"].is_number_integer()
                    ? j["index"].get<int>()
                    : 0;
    // typeOf<C>() is null until C is registered, so component types must be registered before data
    // with references to them is read.
    Component* c = findComponentOn(o, typeOf<C>(), index);
    if (!c) {
      err = "the referenced object has no such component";
      return false;
    }
    v = static_cast<C*>(c);
    return true;
  }
  static void remap(Ref<C>& v, RefRemap& m) {
    if (auto* p = v.get()) v = static_cast<C*>(m.map(p));
  }
  static GameObject* target(const Ref<C>& v) { return v.get() ? ownerOf(v.get()) : nullptr; }
};

// A template reference inside a template that points at its own tree maps to
// the copy, as any other reference does.
template <>
struct FieldTraits<TemplateRef> {
  static constexpr const char* kName = "Template";
  static json toJson(const TemplateRef& t);
  static bool fromJson(const json& j, TemplateRef& v, RefResolver& r, std::string& err);
  static void remap(TemplateRef& v, RefRemap& m);
  static GameObject* target(const TemplateRef& v);
};

// Assets have neither remap nor target: a copied component goes on naming the same asset, and
// refAt gives null for such a field.
template <class A>
struct FieldTraits<AssetRef<A>> {
  static constexpr const char* kName = "Asset";
  static json toJson(const AssetRef<A>& a) { return a ? json(a.name()) : json(nullptr); }
  static bool fromJson(const json& j, AssetRef<A>& v, RefResolver& r, std::string& err) {
    if (j.is_null()) return v = {}, true;
    auto p = r.asset(A::kAssetKind, j, err);
    if (!p) return false;
    // The resolver returns a plain Asset, so its real class is checked here; a mismatch becomes an
    // error and v stays unchanged.
    auto typed = std::dynamic_pointer_cast<A>(p);
    if (!typed) return err = std::string("asset is not a ") + A::kAssetKind, false;
    v = typed;
    return true;
  }
};

template <class X>
struct FieldTraits<std::vector<X>> {
  static constexpr const char* kName = "list";
  static json toJson(const std::vector<X>& v) {
    json a = json::array();
    for (const auto& x : v) a.push_back(FieldTraits<X>::toJson(x));
    return a;
  }
  static bool fromJson(const json& j, std::vector<X>& v, RefResolver& r, std::string& err) {
    if (!j.is_array()) return err = "expected a list", false;
    // Entries are built in a separate list that replaces v only once all have been read, so a bad
    // entry leaves the old list whole.
    std::vector<X> out(j.size());
    for (size_t i = 0; i < j.size(); ++i) {
      if (!FieldTraits<X>::fromJson(j[i], out[i], r, err)) {
        // Each level of nesting adds its own prefix: a bad number in a list of lists reads "entry
        // 1: entry 0: expected a number".
        err = "entry " + std::to_string(i) + ": " + err;
        return false;
      }
    }
    v = std::move(out);
    return true;
  }
};

// True when FieldTraits<T> has a remap that can be called. The void_t specialization drops out
// silently otherwise, leaving false.
template <class T, class = void>
struct HasRemap : std::false_type {};
template <class T>
struct HasRemap<
    T, std::void_t<decltype(FieldTraits<T>::remap(std::declval<T&>(), std::declval<RefRemap&>()))>>
    : std::true_type {};

template <class T, class = void>
struct HasTarget : std::false_type {};
template <class T>
struct HasTarget<T, std::void_t<decltype(FieldTraits<T>::target(std::declval<const T&>()))>>
    : std::true_type {};

// Redirects the references held in v, directly or as entries of a list. A value without references
// matches neither branch and is left as it is, so the copy code can call this for any field type.
template <class T>
void remapValue(T& v, RefRemap& m) {
  if constexpr (HasRemap<T>::value) {
    FieldTraits<T>::remap(v, m);
  } else if constexpr (requires { typename T::value_type; } && !std::is_same_v<T, std::string>) {
    if constexpr (HasRemap<typename T::value_type>::value)
      for (auto& x : v) FieldTraits<typename T::value_type>::remap(x, m);
  }
}

// Finds the object behind a reference field. A single reference answers only to a negative index;
// a list of three answers to 0, 1 and 2 and gives null for -1 or 3.
template <class T>
GameObject* refTarget(const T& v, int index) {
  if constexpr (HasTarget<T>::value) {
    return index < 0 ? FieldTraits<T>::target(v) : nullptr;
  } else if constexpr (requires { typename T::value_type; } && !std::is_same_v<T, std::string>) {
    using X = typename T::value_type;
    if constexpr (HasTarget<X>::value) {
      if (index >= 0 && static_cast<size_t>(index) < v.size())
        return FieldTraits<X>::target(v[index]);
    }
    return nullptr;
  } else {
    return nullptr;
  }
}

// Says which values hashFieldValue can take. The two must be kept in step: a type accepted here
// without a matching branch there would compile and add nothing to the hash.
template <class T>
constexpr bool kHashable = std::is_arithmetic_v<T> || std::is_enum_v<T> ||
                           std::is_same_v<T, std::string> || std::is_same_v<T, Vec2> ||
                           std::is_same_v<T, Vec3> || std::is_same_v<T, Quat> ||
                           std::is_same_v<T, Color> || HasTarget<T>::value || requires(const T& v) {
  v.name();
};
// A list can be hashed exactly when its entries can, at any depth of nesting.
template <class T>
constexpr bool kHashable<std::vector<T>> = kHashable<T>;

// Breaks a value down into calls on the hasher, in a fixed order of parts. Changing that order, or
// adding a part, changes the hash of the same state.
template <class T>
void hashFieldValue(const T& v, FieldHash& h) {
  // Flags count as arithmetic too and arrive as 0 or 1.
  if constexpr (std::is_arithmetic_v<T> && !std::is_floating_point_v<T>) {
    h.whole(static_cast<int64_t>(v));
  } else if constexpr (std::is_enum_v<T>) {
    h.whole(static_cast<int64_t>(v));
  } else if constexpr (std::is_floating_point_v<T>) {
    h.number(v);
  } else if constexpr (std::is_same_v<T, std::string>) {
    h.text(v);
  } else if constexpr (std::is_same_v<T, Vec2>) {
    h.number(v.x);
    h.number(v.y);
  } else if constexpr (std::is_same_v<T, Vec3>) {
    h.number(v.x);
    h.number(v.y);
    h.number(v.z);
  } else if constexpr (std::is_same_v<T, Quat>) {
    h.number(v.x);
    h.number(v.y);
    h.number(v.z);
    h.number(v.w);
  } else if constexpr (std::is_same_v<T, Color>) {
    h.number(v.r);
    h.number(v.g);
    h.number(v.b);
    h.number(v.a);
  } else if constexpr (HasTarget<T>::value) {
    // Only the referenced object is passed on, and a null target is passed too, so an empty
    // reference still takes its place in the sequence.
    h.object(FieldTraits<T>::target(v));
  } else if constexpr (requires { v.name(); }) {
    h.text(v.name());  // an asset
  } else if constexpr (requires { typename T::value_type; }) {
    // The length goes first to keep neighbouring lists apart: [1], [2, 3] gives 1, 1, 2, 2, 3 and
    // [1, 2], [3] gives 2, 1, 2, 1, 3, whereas without lengths both would give 1, 2, 3.
    h.whole(static_cast<int64_t>(v.size()));
    for (const auto& x : v) hashFieldValue(x, h);
  }
}

// Names lists by their entries, recursively, so a vector of vectors of int is "list<list<int>>".
// std::string has a value_type as well and is excluded so that it stays "string".
template <class T>
std::string fieldTypeName() {
  if constexpr (requires { typename T::value_type; } && !std::is_same_v<T, std::string>)
    return std::string("list<") + fieldTypeName<typename T::value_type>() + ">";
  else
    return FieldTraits<T>::kName;
}

// Splits a member pointer type into its parts: float Timer::* gives Class Timer and Type float.
template <class M>
struct MemberPointer;
template <class C, class M>
struct MemberPointer<M C::*> {
  using Class = C;
  using Type = M;
};

// ---- builder --------------------------------------------------------------

template <class T>
class TypeBuilder {
 public:
  // Keeps a reference, so the TypeInfo must outlive the builder.
  explicit TypeBuilder(TypeInfo& info) : info_(info) {}

  template <class P>
  TypeBuilder& field(const char* name, P member) {
    using M = typename MemberPointer<P>::Type;
    // The closures below capture the member pointer by value and apply it to whichever component
    // they are given.
    FieldInfo f;
    f.name = name;
    f.typeName = fieldTypeName<M>();
    f.get = [member](const Component* c) {
      return FieldTraits<M>::toJson(static_cast<const T*>(c)->*member);
    };
    f.set = [member](Component* c, const json& j, RefResolver& r, std::string& err) {
      return FieldTraits<M>::fromJson(j, static_cast<T*>(c)->*member, r, err);
    };
    f.copy = [member](Component* dst, const Component* src, RefRemap& m) {
      // Works on a local copy, so remapping does not touch the source component. A reference to a
      // child inside the copied tree thus ends up at the copy's child.
      M v = static_cast<const T*>(src)->*member;
      remapValue(v, m);
      static_cast<T*>(dst)->*member = std::move(v);
    };
    f.refAt = [member](const Component* c, int index) {
      return refTarget(static_cast<const T*>(c)->*member, index);
    };
    // For other types hash stays empty, so code that walks the fields has to test it before
    // calling.
    if constexpr (kHashable<M>) {
      f.hash = [member](const Component* c, FieldHash& h) {
        hashFieldValue(static_cast<const T*>(c)->*member, h);
      };
    }
    info_.fields.push_back(std::move(f));
    return *this;
  }

  // A value reached through a getter and a setter; copied when `copied`.
  template <class G, class S>
  TypeBuilder& property(const char* name, G getter, S setter, bool copied = false) {
    using M = std::decay_t<decltype((std::declval<const T&>().*getter)())>;
    FieldInfo f;
    f.name = name;
    f.typeName = fieldTypeName<M>();
    f.get = [getter](const Component* c) {
      return FieldTraits<M>::toJson((static_cast<const T*>(c)->*getter)());
    };
    f.set = [setter](Component* c, const json& j, RefResolver& r, std::string& err) {
      // The setter runs only after the conversion has succeeded, so the component never sees a
      // half-read value. M must be default constructible for this.
      M v{};
      if (!FieldTraits<M>::fromJson(j, v, r, err)) return false;
      (static_cast<T*>(c)->*setter)(v);
      return true;
    };
    // A property not marked as copied counts as derived: copy and hash both stay empty, so
    // spawning skips it and it adds nothing to the state hash.
    if (copied) {
      f.copy = [getter, setter](Component* dst, const Component* src, RefRemap& m) {
        M v = (static_cast<const T*>(src)->*getter)();
        // Copying goes through the setter, so whatever the setter does also happens on the new
        // component.
        remapValue(v, m);
        (static_cast<T*>(dst)->*setter)(v);
      };
      if constexpr (kHashable<M>) {
        f.hash = [getter](const Component* c, FieldHash& h) {
          hashFieldValue((static_cast<const T*>(c)->*getter)(), h);
        };
      }
    }
    info_.fields.push_back(std::move(f));
    return *this;
  }

  // Binds a variable shared by the whole class. The closures ignore their component argument and
  // keep the address, so var must live as long as the registry; copy, refAt and hash stay empty.
  template <class M>
  TypeBuilder& staticField(const char* name, M* var) {
    FieldInfo f;
    f.name = name;
    f.typeName = fieldTypeName<M>();
    f.isStatic = true;
    f.get = [var](const Component*) { return FieldTraits<M>::toJson(*var); };
    f.set = [var](Component*, const json& j, RefResolver& r, std::string& err) {
      return FieldTraits<M>::fromJson(j, *var, r, err);
    };
    info_.statics.push_back(std::move(f));
    return *this;
  }

  // Registers a method that can be called by name. C may be a base of T, so inherited methods fit;
  // const methods do not match this pointer type.
  template <class R, class C, class... A>
  TypeBuilder& op(const char* name, R (C::*fn)(A...)) {
    static_assert(sizeof...(A) <= 2, "operations called by name take at most two arguments");
    OpInfo o;
    o.name = name;
    if constexpr (sizeof...(A) == 0) {
      o.arg = ArgType::None;
      o.call = [fn](Component* c, const OpArg&) { invokeAndKeep(static_cast<T*>(c), fn); };
    } else if constexpr (sizeof...(A) == 2) {
      using Arg = std::decay_t<std::tuple_element_t<0, std::tuple<A...>>>;
      using Arg2 = std::decay_t<std::tuple_element_t<1, std::tuple<A...>>>;
      static_assert(!std::is_same_v<Arg, std::function<void()>>, "an action is a second argument");
      o.arg = argTypeOf<Arg>();
      o.arg2 = argTypeOf<Arg2>();
      o.call = [fn](Component* c, const OpArg& a) {
        // Stands in for a missing second argument: its defaults give false, 0, an empty text, null
        // or an empty action, whichever Arg2 asks for.
        static const OpArg none;
        invokeAndKeep(static_cast<T*>(c), fn, argValue<Arg>(a),
                      argValue<Arg2>(a.second ? *a.second : none));
      };
    } else {
      using Arg = std::decay_t<std::tuple_element_t<0, std::tuple<A...>>>;
      o.arg = argTypeOf<Arg>();
      o.call = [fn](Component* c, const OpArg& a) {
        invokeAndKeep(static_cast<T*>(c), fn, argValue<Arg>(a));
      };
    }
    info_.ops.push_back(std::move(o));
    return *this;
  }

 private:
  template <class Arg>
  static constexpr ArgType argTypeOf() {
    // bool has to be tested first, because it is an integral type as well and would otherwise be
    // reported as Int.
    if constexpr (std::is_same_v<Arg, bool>)
      return ArgType::Bool;
    else if constexpr (std::is_integral_v<Arg>)
      return ArgType::Int;
    else if constexpr (std::is_floating_point_v<Arg>)
      return ArgType::Float;
    else if constexpr (std::is_same_v<Arg, std::string> || std::is_same_v<Arg, std::string_view>)
      return ArgType::String;
    else if constexpr (std::is_same_v<Arg, GameObject*>)
      return ArgType::Object;
    else if constexpr (std::is_same_v<Arg, std::function<void()>>)
      return ArgType::Action;
    else
      static_assert(sizeof(Arg) == 0, "unsupported argument type");
  }
  // Picks the OpArg member by the parameter type, with the same branches as argTypeOf, and the two
  // must stay matched. A string_view parameter still points at the caller's text, so an operation
  // that keeps the text should take std::string.
  template <class Arg>
  static Arg argValue(const OpArg& a) {
    if constexpr (std::is_same_v<Arg, bool>)
      return a.b;
    else if constexpr (std::is_integral_v<Arg>)
      return static_cast<Arg>(a.i);
    else if constexpr (std::is_floating_point_v<Arg>)
      return static_cast<Arg>(a.f);
    else if constexpr (std::is_same_v<Arg, std::string>)
      return std::string(a.s);
    else if constexpr (std::is_same_v<Arg, std::string_view>)
      return a.s;
    else if constexpr (std::is_same_v<Arg, std::function<void()>>)
      return a.action;
    else
      return a.o;
  }
  // An operation that returns a routine starts it on the component, as a
  // routine started by name would.
  template <class F, class... X>
  static void invokeAndKeep(T* c, F fn, X&&... x) {
    using R = decltype((c->*fn)(std::forward<X>(x)...));
    // Any other return value is dropped. The untaken branch is discarded at compile time, so
    // Routine must be a complete type only where an operation really returns one.
    if constexpr (std::is_same_v<R, Routine>) {
      startRoutineFor(c, (c->*fn)(std::forward<X>(x)...));
    } else {
      (c->*fn)(std::forward<X>(x)...);
    }
  }

  TypeInfo& info_;
};

}  // namespace tw

// Declares a component's reflected fields and operations, beside the class.
#define TW_REFLECT(Cls, BaseCls) \
 public:                         \
  using ReflectSelf = Cls;       \
  using ReflectBase = BaseCls;   \
  static void reflect([[maybe_unused]] ::tw::TypeBuilder<Cls>& r)

// These shorthands use r and ReflectSelf, so they work only inside a TW_REFLECT body. The member's
// C++ name becomes its name in data, and renaming the member breaks files that mention it.
#define TW_FIELD(m) r.field(#m, &ReflectSelf::m)
// The address of a static member is an ordinary pointer, which is why this goes to staticField
// instead of field.
#define TW_STATIC(m) r.staticField(#m, &ReflectSelf::m)
#define TW_OP(m) r.op(#m, &ReflectSelf::m)
// Leaves copied at its default of false; a property that must survive spawning has to call
// r.property directly and pass true.
#define TW_PROPERTY(name, getter, setter) \
  r.property(name, &ReflectSelf::getter, &ReflectSelf::setter)
