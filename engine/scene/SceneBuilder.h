#pragma once
// Builds object trees from scene and template data. Objects come out
// unattached and not yet created; the engine attaches and activates them only
// when the whole file has loaded, so a bad file changes nothing.
//
//   { "objects": [ { "name": "Director", "id": "director", "tag": "Untagged", "layer": 0,
//                    "active": true, "position": [0, 0, 0], "rotation": [0, 90, 0],
//                    "scale": [1, 1, 1],
//                    "components": [ { "type": "Timer", "fields": { "timeLeft": 300,
//                                      "timeImg": { "ref": "timeBar" } } } ],
//                    "children": [ ... ] },
//                  { "template": "Bullet", "name": "Bullet (1)", "position": [0, 1, 0],
//                    "set": { "Mover": { "speed": 40 }, "Trail/ParticleSystem": { "rateOverTime": 8
//                    } } } ] }
//
// A placed template is a copy of the template's tree with the entry's name,
// id, tag, layer, activity and pose; "set" changes fields of the copy's
// components (of its root, or of the part at a path below it, the first
// component of that exact type) after the template's own values, and its
// references are the scene's. "components" and "children" add to the copy.
//
// References: { "ref": ID } (an object, or the field type's component on it;
// "index": n picks the n-th), { "template": NAME }, { "asset": NAME }.
//
// A scene load, with the templates it loads on the way, is bounded: objects
// nest at most kMaxObjectDepth deep, templates kMaxTemplateNesting deep, and
// at most "scene.maxObjects" objects and components are made (ContentJson.h);
// past a bound the whole file is refused.
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Reflection.h"

namespace tw {

class World;
class ContentSource;
class GameObject;
class Transform;

class SceneBuilder : public RefResolver {
 public:
  SceneBuilder(World& world, const ContentSource& source, std::string file);
  ~SceneBuilder() override;

  // Builds every object of the array; on failure deletes what it made and
  // keeps the error ("FILE: object PATH: field TYPE.NAME: why").
  bool build(const nlohmann::json& objects, std::vector<GameObject*>& roots);
  const std::string& error() const { return error_; }

  GameObject* object(const json& j, std::string& err) override;
  GameObject* templ(const json& j, std::string& err) override;
  std::shared_ptr<Asset> asset(std::string_view kind, const json& j, std::string& err) override;

 private:
  struct PendingFields {
    Component* component;
    const nlohmann::json* fields;
    GameObject* object;
  };
  GameObject* buildObject(const nlohmann::json& j, Transform* parent);
  bool setFields(GameObject* o, const nlohmann::json& j);
  bool fail(GameObject* at, const std::string& what);

  World& world_;
  const ContentSource& source_;
  std::string file_;
  std::string error_;
  std::unordered_map<std::string, GameObject*> ids_;
  std::vector<PendingFields> pending_;
  std::vector<GameObject*> made_;
  std::vector<std::string> warnings_;  // logged only when the whole file loads
  bool outermost_ = false;             // the builder of the scene (or lone template) itself
};

}  // namespace tw
