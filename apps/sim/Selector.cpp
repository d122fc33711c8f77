#include "apps/sim/Selector.h"

#include <charconv>

#include "engine/runtime/Engine.h"

namespace tw::sim {

namespace {

// Limits type and field names only; paths and tags may hold other characters.
bool isNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Reads "[n]" at the front of `s`; false when it is there but malformed.
bool readIndex(std::string_view& s, int& index, bool& present) {
  // `present` separates the two true results: without a bracket `index` keeps the caller's value,
  // with one it holds the number read.
  present = false;
  if (s.empty() || s.front() != '[') return true;
  size_t close = s.find(']');
  if (close == std::string_view::npos) return false;
  std::string_view digits = s.substr(1, close - 1);
  if (digits.empty()) return false;
  auto r = std::from_chars(digits.data(), digits.data() + digits.size(), index);
  // std::from_chars accepts a minus sign, hence the test for negative values; `[1a]` fails because
  // the parse stops before the bracket.
  if (r.ec != std::errc{} || r.ptr != digits.data() + digits.size() || index < 0) return false;
  present = true;
  s.remove_prefix(close + 1);
  return true;
}

std::string_view readName(std::string_view& s) {
  size_t n = 0;
  while (n < s.size() && isNameChar(s[n])) ++n;
  // From `Door[2].target` this takes "Door" and leaves `[2].target` for readIndex. The name is
  // empty when `s` starts with another character.
  std::string_view name = s.substr(0, n);
  s.remove_prefix(n);
  return name;
}

bool live(const GameObject& o) {
  return !o.destroyMarked();
}

// Depth first over every live object of the loaded scenes, then the objects
// kept across loads; stops when `f` returns true.
template <class F>
bool walk(GameObject& o, F& f) {
  // Returning before the children are visited leaves out everything below a marked object too.
  if (!live(o)) return false;
  // A parent is tested before its children, which fixes the order that `#Type[n]` counts in.
  if (f(o)) return true;
  for (Transform* c : o.transform().children())
    if (walk(c->gameObject(), f)) return true;
  return false;
}

template <class F>
GameObject* findObject(const Engine& engine, F f) {
  GameObject* found = nullptr;
  auto visit = [&](GameObject& o) {
    if (!f(o)) return false;
    found = &o;
    return true;
  };
  for (auto& s : engine.scenes())
    for (GameObject* r : s->roots())
      if (walk(*r, visit)) return found;
  if (const Scene* p = engine.persistentScene())
    for (GameObject* r : p->roots())
      if (walk(*r, visit)) return found;
  return nullptr;
}

GameObject* childNamed(GameObject& parent, std::string_view name) {
  // Among live siblings of the same name the first is taken; findPath does not come back to try
  // the others.
  for (Transform* c : parent.transform().children())
    if (live(c->gameObject()) && c->gameObject().name() == name) return &c->gameObject();
  return nullptr;
}

GameObject* findPath(const Engine& engine, std::string_view path) {
  size_t slash = path.find('/');
  // Without a slash the position is npos, so the whole path is the root's name and `rest` is
  // empty, which selects the root itself.
  std::string_view rootName = path.substr(0, slash);
  std::string_view rest =
      slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  auto fromRoot = [&](GameObject* r) -> GameObject* {
    GameObject* at = r;
    std::string_view left = rest;
    // With "B/C" left, the first round moves to child B and leaves "C", the second moves to C and
    // leaves nothing. A missing child makes `at` null and ends the loop.
    while (at && !left.empty()) {
      size_t s = left.find('/');
      at = childNamed(*at, left.substr(0, s));
      left = s == std::string_view::npos ? std::string_view{} : left.substr(s + 1);
    }
    return at;
  };
  auto tryScene = [&](const Scene& s) -> GameObject* {
    for (GameObject* r : s.roots()) {
      if (!live(*r) || r->name() != rootName) continue;
      // Roots may share a name, so a root without the remaining path does not end the search; the
      // next one is tried.
      if (GameObject* g = fromRoot(r)) return g;
    }
    return nullptr;
  };
  for (auto& s : engine.scenes())
    if (GameObject* g = tryScene(*s)) return g;
  if (const Scene* p = engine.persistentScene()) return tryScene(*p);
  return nullptr;
}

}  // namespace

std::optional<Selector> parseSelector(std::string_view text, std::string& err) {
  Selector sel;
  if (text.empty()) {
    err = "an empty selector";
    return std::nullopt;
  }
  auto bad = [&](const char* why) {
    err = "selector \"" + std::string(text) + "\": " + why;
    return std::nullopt;
  };
  if (text.front() == '@') {
    if (text.size() == 1) return bad("a tag after @");
    sel.kind = Selector::Kind::Tag;
    sel.name = std::string(text.substr(1));
    return sel;
  }
  if (text.front() != '#') {
    // Refuses empty names in a path. findPath would look for a child with an empty name, or take
    // `A/` for `A`.
    if (text.front() == '/' || text.back() == '/' || text.find("//") != std::string_view::npos)
      return bad("a path of names joined by /");
    sel.kind = Selector::Kind::Path;
    sel.name = std::string(text);
    return sel;
  }
  sel.kind = Selector::Kind::Type;
  std::string_view s = text.substr(1);
  sel.name = std::string(readName(s));
  if (sel.name.empty()) return bad("a component type after #");
  bool present = false;
  // `#Door[1].targets[2]` ends up as name Door, index 1, field targets, fieldIndex 2. Without the
  // first bracket the index stays 0.
  if (!readIndex(s, sel.index, present)) return bad("an index [n] of digits");
  if (!s.empty() && s.front() == '.') {
    s.remove_prefix(1);
    sel.field = std::string(readName(s));
    if (sel.field.empty()) return bad("a field name after .");
    if (!readIndex(s, sel.fieldIndex, present)) return bad("an index [n] of digits");
    if (!present) sel.fieldIndex = -1;
  }
  // Catches what the steps above left over, such as the second dot in `#Door.a.b`.
  if (!s.empty()) return bad("unexpected text at its end");
  return sel;
}

GameObject* resolveSelector(const Engine& engine, const Selector& sel, std::string& err) {
  switch (sel.kind) {
    case Selector::Kind::Path: {
      GameObject* o = findPath(engine, sel.name);
      if (!o) err = "no object at path " + sel.name;
      return o;
    }
    case Selector::Kind::Tag: {
      GameObject* o = findObject(engine, [&](GameObject& g) { return g.tag() == sel.name; });
      if (!o) err = "no object tagged " + sel.name;
      return o;
    }
    case Selector::Kind::Type:
      break;
  }
  // The first point where the type's name is checked: a well-formed selector of an unknown type
  // passes parseSelector and fails here.
  const TypeInfo* type = TypeRegistry::instance().find(sel.name);
  if (!type) {
    err = "no component type named " + sel.name;
    return nullptr;
  }
  int left = sel.index;
  // The counter drops only on objects that carry the type, since && skips it for the others.
  // Indices start at 0: with [2] it is 2, 1, then 0 on the third carrier, which matches. An object
  // with several such components counts once.
  GameObject* o =
      findObject(engine, [&](GameObject& g) { return g.getComponent(type) && left-- == 0; });
  std::string which = "#" + sel.name + (sel.index ? "[" + std::to_string(sel.index) + "]" : "");
  if (!o) {
    err = sel.index ? "fewer than " + std::to_string(sel.index + 1) + " objects carry a " + sel.name
                    : "no object carries a " + sel.name;
    return nullptr;
  }
  if (sel.field.empty()) return o;
  Component* c = o->getComponent(type);
  // Looked up on the type the selector names, not on the component's own type.
  const FieldInfo* f = type->findField(sel.field);
  if (!f) {
    err = sel.name + " has no field " + sel.field;
    return nullptr;
  }
  bool isList = f->typeName.rfind("list<", 0) == 0;
  // Strips "list<" and ">": "list<GameObject>" has 16 characters, so 10 are taken from position 5,
  // giving "GameObject".
  std::string inner = isList ? f->typeName.substr(5, f->typeName.size() - 6) : f->typeName;
  std::string named = sel.name + "." + sel.field;
  // Also guards the call below, as refAt may be empty for a field that holds no reference.
  if (!f->refAt || (inner != "GameObject" && inner != "Component" && inner != "Template")) {
    err = named + " is not a reference (it holds " + f->typeName + ")";
    return nullptr;
  }
  // A list needs an entry index and a single reference must have none; fieldIndex is -1 when the
  // selector gave none.
  if (isList != (sel.fieldIndex >= 0)) {
    err = isList ? named + " is a list: name an entry with [n]" : named + " is not a list";
    return nullptr;
  }
  GameObject* target = f->refAt(c, sel.fieldIndex);
  if (!target) {
    err = which + "." + sel.field +
          (sel.fieldIndex >= 0 ? "[" + std::to_string(sel.fieldIndex) + "]" : "") +
          " refers to no live object";
    return nullptr;
  }
  return target;
}

// Parses and resolves in one step; `err` comes from whichever of the two failed.
GameObject* resolveSelector(const Engine& engine, std::string_view text, std::string& err) {
  auto sel = parseSelector(text, err);
  return sel ? resolveSelector(engine, *sel, err) : nullptr;
}

bool parseComponentSpec(std::string_view spec, std::string& type, int& index) {
  std::string_view s = spec;
  type = std::string(readName(s));
  // A spec without a bracket means the first component, since readIndex leaves this 0 alone. Both
  // outputs may be changed even when the result is false.
  index = 0;
  bool present = false;
  if (type.empty() || !readIndex(s, index, present)) return false;
  return s.empty();
}

Component* componentOn(GameObject& object, std::string_view spec, std::string& err) {
  std::string typeName;
  int index = 0;
  if (!parseComponentSpec(spec, typeName, index)) {
    err = "component \"" + std::string(spec) + "\": a type name, optionally with an index [n]";
    return nullptr;
  }
  const TypeInfo* type = TypeRegistry::instance().find(typeName);
  if (!type) {
    err = "no component type named " + typeName;
    return nullptr;
  }
  // The index counts components on this one object, whereas in `#Type[n]` it counts objects.
  Component* c = object.getComponent(type, index);
  if (!c) {
    err = object.path() + " has no " + std::string(spec);
    // Indices start at 0, so a failed `Type[1]` is reported as fewer than 2.
    if (index > 0)
      err = object.path() + " has fewer than " + std::to_string(index + 1) + " " + typeName;
  }
  return c;
}

}  // namespace tw::sim
