/*
 * Implements the lookups on type descriptions, the registry that owns them, and the conversions
 * that need the full GameObject class. Types are added once at registration and then found by name
 * or by C++ type; field and operation lookups start at the type found and climb its base chain.
 * The reference conversions let a resolver turn data into objects on reading, and print a path or
 * template name on writing.
 */
#include "engine/core/Reflection.h"

#include "engine/scene/GameObject.h"

namespace tw {

const char* argTypeName(ArgType t) {
  switch (t) {
    case ArgType::None:
      return "no argument";
    case ArgType::Bool:
      return "a flag";
    case ArgType::Int:
      return "a whole number";
    case ArgType::Float:
      return "a number";
    case ArgType::String:
      return "a text";
    case ArgType::Object:
      return "an object";
    case ArgType::Action:
      return "an action";
  }
  return "?";
}

bool TypeInfo::isA(const TypeInfo* other) const {
  // A type counts as its own kind, and a null argument matches nothing.
  for (const TypeInfo* t = this; t; t = t->base)
    if (t == other) return true;
  return false;
}

const FieldInfo* TypeInfo::findField(std::string_view n) const {
  // Starts at the type itself, so a field it declares hides a base field of the same name. The
  // pointer returned points into the fields vector and would dangle if more fields were added.
  for (const TypeInfo* t = this; t; t = t->base)
    for (auto& f : t->fields)
      if (f.name == n) return &f;
  return nullptr;
}

const FieldInfo* TypeInfo::findStatic(std::string_view n) const {
  for (const TypeInfo* t = this; t; t = t->base)
    for (auto& f : t->statics)
      if (f.name == n) return &f;
  return nullptr;
}

const OpInfo* TypeInfo::findOp(std::string_view n) const {
  for (const TypeInfo* t = this; t; t = t->base)
    for (auto& o : t->ops)
      if (o.name == n) return &o;
  return nullptr;
}

TypeRegistry& TypeRegistry::instance() {
  static TypeRegistry r;
  return r;
}

const TypeInfo* TypeRegistry::find(std::string_view name) const {
  auto it = byName_.find(name);
  return it == byName_.end() ? nullptr : it->second;
}

const TypeInfo* TypeRegistry::find(std::type_index ti) const {
  auto it = byType_.find(ti);
  return it == byType_.end() ? nullptr : it->second;
}

TypeInfo& TypeRegistry::add(std::type_index ti, std::string name) {
  // Adding the same C++ type again returns its existing entry and ignores the new name.
  if (auto it = byType_.find(ti); it != byType_.end()) return *it->second;
  auto info = std::make_unique<TypeInfo>();
  info->name = std::move(name);
  info->cppType = ti;
  TypeInfo* raw = info.get();
  types_.push_back(std::move(info));
  // Entered by C++ type before the name is tried, so a type whose name is already taken can still
  // be found through typeOf.
  byType_.emplace(ti, raw);
  // The first type keeps the name, so that data never changes meaning.
  if (!byName_.emplace(raw->name, raw).second)
    Log::error("two component types registered as " + raw->name);
  return *raw;
}

std::vector<const TypeInfo*> TypeRegistry::all() const {
  std::vector<const TypeInfo*> out;
  for (auto& t : types_) out.push_back(t.get());
  return out;
}

// On failure out may already hold the leading values, so callers read into a scratch array; count
// is written only on success. With bounds 3 and 4, a list of five is refused with "expected a list
// of 3 to 4 numbers".
bool readFloats(const json& j, float* out, size_t minCount, size_t maxCount, size_t* count,
                std::string& err) {
  if (!j.is_array() || j.size() < minCount || j.size() > maxCount) {
    err = minCount == maxCount ? "expected a list of " + std::to_string(minCount) + " numbers"
                               : "expected a list of " + std::to_string(minCount) + " to " +
                                     std::to_string(maxCount) + " numbers";
    return false;
  }
  for (size_t i = 0; i < j.size(); ++i) {
    if (!j[i].is_number()) return err = "expected numbers", false;
    out[i] = j[i].get<float>();
  }
  if (count) *count = j.size();
  return true;
}

Component* findComponentOn(GameObject* object, const TypeInfo* type, int index) {
  return object ? object->getComponent(type, index) : nullptr;
}

GameObject* ownerOf(const Component* c) {
  return c ? &c->gameObject() : nullptr;
}

std::string objectPath(const GameObject* object) {
  return object ? object->path() : "";
}

// A template is written by its bare name, a live object used as one by its path, and null as an
// empty text.
std::string templateName(const GameObject* object) {
  if (!object) return "";
  return object->isTemplate() ? object->name() : object->path();
}

TemplateRef::TemplateRef(GameObject* o) : object(o) {}
GameObject* TemplateRef::get() const {
  return object.get();
}

json FieldTraits<Ref<GameObject>>::toJson(const Ref<GameObject>& r) {
  return r.get() ? json(objectPath(r.get())) : json(nullptr);
}

bool FieldTraits<Ref<GameObject>>::fromJson(const json& j, Ref<GameObject>& v, RefResolver& r,
                                            std::string& err) {
  // JSON null clears the reference and succeeds. When the resolver returns null instead, v keeps
  // its old value and the resolver's err goes to the caller.
  if (j.is_null()) return v = nullptr, true;
  GameObject* o = r.object(j, err);
  if (!o) return false;
  v = o;
  return true;
}

void FieldTraits<Ref<GameObject>>::remap(Ref<GameObject>& v, RefRemap& m) {
  // A null reference is left alone, so map is not asked about null.
  if (GameObject* p = v.get()) v = static_cast<GameObject*>(m.map(p));
}

GameObject* FieldTraits<Ref<GameObject>>::target(const Ref<GameObject>& v) {
  return v.get();
}

json FieldTraits<TemplateRef>::toJson(const TemplateRef& t) {
  return t.get() ? json(templateName(t.get())) : json(nullptr);
}

bool FieldTraits<TemplateRef>::fromJson(const json& j, TemplateRef& v, RefResolver& r,
                                        std::string& err) {
  if (j.is_null()) return v = {}, true;
  GameObject* o = r.templ(j, err);
  if (!o) return false;
  v = o;
  return true;
}

void FieldTraits<TemplateRef>::remap(TemplateRef& v, RefRemap& m) {
  if (GameObject* p = v.get()) v = static_cast<GameObject*>(m.map(p));
}

GameObject* FieldTraits<TemplateRef>::target(const TemplateRef& v) {
  return v.get();
}

}  // namespace tw
