#pragma once
// Object selectors of the runner's script:
//   A/B/C              a path of names from a root of a loaded scene
//   #Type, #Type[n]    the first (n-th) object carrying a component of a
//                      registered type, in hierarchy order of the loaded scenes
//   @Tag               the first object with that tag
//   #Type.field        the object a reference field of that component points at
//   #Type[n].field, #Type.field[n], #Type[n].field[m]   the same with indices
// Objects count whether active or not (so that `active`/`inactive` can ask
// about hidden panels); objects marked for destruction do not.
// Components on an object: `Type` or `Type[n]`.
#include <optional>
#include <string>
#include <string_view>

namespace tw {
class Engine;
class GameObject;
class Component;
class TypeInfo;
}  // namespace tw

namespace tw::sim {

struct Selector {
  enum class Kind { Path, Type, Tag };
  Kind kind = Kind::Path;
  std::string name;  // path, type name or tag
  int index = 0;     // #Type[n]
  std::string field;
  int fieldIndex = -1;  // entry of a list field; −1 for a single reference
};

// Checks the form only; types are looked up when it is resolved.
std::optional<Selector> parseSelector(std::string_view text, std::string& err);

// The selected object, or null with the reason in `err`.
GameObject* resolveSelector(const Engine& engine, const Selector& sel, std::string& err);
GameObject* resolveSelector(const Engine& engine, std::string_view text, std::string& err);

// `Type` or `Type[n]` on an object; null with the reason in `err`.
Component* componentOn(GameObject& object, std::string_view spec, std::string& err);
// Parses `Type` / `Type[n]`; false on a malformed index.
bool parseComponentSpec(std::string_view spec, std::string& type, int& index);

}  // namespace tw::sim
