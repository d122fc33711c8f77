#include "engine/scene/SceneBuilder.h"

#include <optional>

#include "engine/core/AppSettings.h"
#include "engine/core/ImageBudget.h"
#include "engine/scene/AssetDatabase.h"
#include "engine/scene/ContentJson.h"
#include "engine/scene/ContentSource.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"

namespace tw {
namespace {

const char* const kObjectKeys[] = {
    "name",  "id",         "tag",      "layer",    "active", "position",         "rotation",
    "scale", "components", "children", "template", "set",    "dontDestroyOnLoad"};

bool knownObjectKey(const std::string& k) {
  if (!k.empty() && k[0] == '_') return true;  // comments
  for (const char* key : kObjectKeys)
    if (k == key) return true;
  return false;
}

// The "name" of an entry if it is a text; a wrong type is reported later.
std::string nameOf(const json& j, const char* fallback) {
  auto it = j.find("name");
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string(fallback);
}

// What one scene load has spent so far, shared by the builders of the
// templates it loads on the way (they nest inside the scene's builder, on
// the loading thread).
struct LoadBudget {
  size_t objects = 0;  // objects (with their transforms) and their other components
  size_t maxObjects = 0;
  int depth = 0;      // of the object being built, counted from the scene's roots
  int templates = 0;  // builders of templates open inside the outermost one
  // What the images it decodes may take (sprites, textures, models' images).
  std::optional<ImageBudget::Scope> images;
};
// Null while no builder is alive on this thread, which is how a constructor tells that it is the
// outermost.
thread_local LoadBudget* tLoad = nullptr;

// Height of a tree and the count of its objects and components, without
// recursion; stops counting once the count passes `stopAt`.
std::pair<int, size_t> measureTree(GameObject* root, size_t stopAt) {
  std::vector<std::pair<Transform*, int>> todo{{&root->transform(), 1}};
  int height = 0;
  size_t count = 0;
  while (!todo.empty() && count <= stopAt) {
    auto [t, d] = todo.back();
    todo.pop_back();
    count += t->gameObject().components().size();  // the transform counts as the object
    height = std::max(height, d);
    for (Transform* c : t->children()) todo.emplace_back(c, d + 1);
  }
  return {height, count};
}

std::string overBudget() {
  return "the load would make more than " + std::to_string(tLoad->maxObjects) +
         " objects and components (scene.maxObjects)";
}

// Whole numbers become text, so 7 and "7" are the same id. An empty result means the value cannot
// serve as an id, as with 1.5, true or an empty text.
std::string idText(const json& id) {
  if (id.is_string()) return id.get<std::string>();
  if (id.is_number_integer()) return std::to_string(id.get<int64_t>());
  return {};
}

}  // namespace

SceneBuilder::SceneBuilder(World& world, const ContentSource& source, std::string file)
    : world_(world), source_(source), file_(std::move(file)) {
  if (!tLoad) {
    outermost_ = true;
    tLoad = new LoadBudget;
    tLoad->maxObjects = static_cast<size_t>(world_.settings().getNumberIn(
        "scene.maxObjects", kDefaultMaxSceneObjects, 1, kMaxSceneObjects));
    const AppSettings& s = world_.settings();
    tLoad->images.emplace(static_cast<uint64_t>(s.getNumberIn(
                              "image.maxBytes", ImageBudget::kDefaultImageBytes,
                              ImageBudget::kMinImageBytes, ImageBudget::kMaxImageBytes)),
                          static_cast<uint64_t>(s.getNumberIn(
                              "image.maxSceneBytes", ImageBudget::kDefaultSceneBytes,
                              ImageBudget::kMinSceneBytes, ImageBudget::kMaxSceneBytes)));
  } else {
    ++tLoad->templates;
  }
}

SceneBuilder::~SceneBuilder() {
  // The outermost builder must go last, and on the thread that made it, since the inner ones still
  // use tLoad here.
  if (outermost_) {
    delete tLoad;
    tLoad = nullptr;
  } else {
    --tLoad->templates;
  }
}

bool SceneBuilder::fail(GameObject* at, const std::string& what) {
  // Keeps the first error only. The result is false so that callers can report and clear their ok
  // flag in one statement.
  if (error_.empty())
    error_ = file_ + ": object " + (at ? at->path() : std::string("?")) + ": " + what;
  return false;
}

bool SceneBuilder::build(const nlohmann::json& objects, std::vector<GameObject*>& roots) {
  bool ok = objects.is_array();
  if (!ok) {
    error_ = file_ + ": \"objects\" must be a list";
  } else {
    // First pass. What a failing entry had made so far hangs below a root in made_ and is deleted
    // further down.
    for (auto& j : objects) {
      GameObject* o = buildObject(j, nullptr);
      if (!o) {
        ok = false;
        break;
      }
      roots.push_back(o);
    }
  }
  if (ok) {
    // Second pass: the ids of the whole list are known by now, so a field of the first object can
    // refer to the last one. The queued pointers lead into `objects`, which must stay unchanged
    // until this loop is done.
    for (auto& p : pending_) {
      for (auto& [key, value] : p.fields->items()) {
        const FieldInfo* f = p.component->type()->findField(key);
        std::string where = "field " + p.component->typeName() + "." + key;
        if (!f) {
          ok = fail(p.object, where + ": unknown field");
          break;
        }
        std::string err;
        if (!f->set(p.component, value, *this, err)) {
          ok = fail(p.object, where + ": " + err);
          break;
        }
      }
      if (!ok) break;
    }
  }
  if (!ok) {
    // made_ holds roots only, so no child is deleted twice. The caller's list is emptied too,
    // including entries it held before the call.
    for (GameObject* m : made_) delete m;
    made_.clear();
    roots.clear();
  } else {
    for (auto& w : warnings_) Log::warning(w);
  }
  return ok;
}

GameObject* SceneBuilder::buildObject(const nlohmann::json& j, Transform* parent) {
  auto failHere = [&](GameObject* o, const std::string& what) -> GameObject* {
    fail(o, what);
    return nullptr;
  };
  if (!j.is_object()) {
    error_ = file_ + ": an object entry is not a JSON object";
    return nullptr;
  }
  struct Level {
    int& depth;
    explicit Level(int& d) : depth(++d) {}
    ~Level() { --depth; }
  } level(tLoad->depth);
  auto where = [&] {
    return file_ + ": object " + (parent ? parent->gameObject().path() + "/" : "") + nameOf(j, "?");
  };
  if (level.depth > kMaxObjectDepth) {
    error_ = where() + ": objects nest deeper than " + std::to_string(kMaxObjectDepth) + " levels";
    return nullptr;
  }
  GameObject* o = nullptr;
  if (j.contains("template")) {
    if (tLoad->templates >= kMaxTemplateNesting) {
      error_ = where() + ": templates nest deeper than " + std::to_string(kMaxTemplateNesting) +
               " levels";
      return nullptr;
    }
    std::string err;
    GameObject* proto = templ(j["template"], err);
    if (!proto) {
      error_ = where() + ": template: " + err;
      return nullptr;
    }
    size_t left = tLoad->maxObjects - tLoad->objects;
    auto [height, count] = measureTree(proto, left);
    if (level.depth - 1 + height > kMaxObjectDepth) {
      error_ = where() + ": objects nest deeper than " + std::to_string(kMaxObjectDepth) +
               " levels with this template";
      return nullptr;
    }
    if (count > left) {
      error_ = where() + ": " + overBudget();
      return nullptr;
    }
    tLoad->objects += count;
    o = world_.copyTree(proto);  // not attached, not created
    if (!o) return nullptr;
  } else {
    if (tLoad->objects >= tLoad->maxObjects) {
      error_ = where() + ": " + overBudget();
      return nullptr;
    }
    ++tLoad->objects;
    o = new GameObject(nameOf(j, "GameObject"), &world_);
  }
  if (parent) {
    o->transform().setParent(parent, false);
  } else {
    made_.push_back(o);  // roots own their children
  }

  for (auto& [key, value] : j.items()) {
    if (!knownObjectKey(key)) return failHere(o, "unknown key \"" + key + "\"");
  }
  if (j.contains("name")) {
    if (!j["name"].is_string()) return failHere(o, "name must be a text");
    o->setName(j["name"].get<std::string>());
  }
  if (j.contains("id")) {
    std::string id = idText(j["id"]);
    if (id.empty()) return failHere(o, "id must be a text or a whole number");
    if (ids_.count(id)) return failHere(o, "id \"" + id + "\" is used twice");
    ids_[id] = o;
  }
  if (j.contains("tag")) {
    if (!j["tag"].is_string()) return failHere(o, "tag must be a text");
    o->setTag(j["tag"].get<std::string>());
  }
  if (j.contains("layer")) {
    const auto& l = j["layer"];
    if (!l.is_number_integer() || l.get<int64_t>() < 0 || l.get<int64_t>() > 31)
      return failHere(o, "layer must be a whole number from 0 to 31");
    o->setLayer(static_cast<int>(l.get<int64_t>()));
  }
  if (j.contains("active")) {
    if (!j["active"].is_boolean()) return failHere(o, "active must be true or false");
    o->activeSelf_ = j["active"].get<bool>();
  }
  if (j.contains("dontDestroyOnLoad")) {
    if (!j["dontDestroyOnLoad"].is_boolean())
      return failHere(o, "dontDestroyOnLoad must be true or false");
    o->dontDestroyOnLoad_ = j["dontDestroyOnLoad"].get<bool>();
    if (parent && o->dontDestroyOnLoad_)
      warnings_.push_back(file_ + ": object " + o->path() +
                          ": dontDestroyOnLoad only keeps root objects; it has no effect here");
  }
  std::string err;
  if (j.contains("position")) {
    Vec3 v;
    if (!FieldTraits<Vec3>::fromJson(j["position"], v, *this, err))
      return failHere(o, "position: " + err);
    o->transform().setLocalPosition(v);
  }
  if (j.contains("rotation")) {
    Quat q;
    if (!FieldTraits<Quat>::fromJson(j["rotation"], q, *this, err))
      return failHere(o, "rotation: " + err);
    o->transform().setLocalRotation(q);
  }
  if (j.contains("scale")) {
    Vec3 v;
    if (!FieldTraits<Vec3>::fromJson(j["scale"], v, *this, err))
      return failHere(o, "scale: " + err);
    o->transform().setLocalScale(v);
  }
  if (j.contains("components")) {
    const auto& comps = j["components"];
    if (!comps.is_array()) return failHere(o, "components must be a list");
    for (auto& cj : comps) {
      if (!cj.is_object() || !cj.contains("type") || !cj["type"].is_string())
        return failHere(o, "a component needs a \"type\"");
      if (tLoad->objects >= tLoad->maxObjects) return failHere(o, overBudget());
      ++tLoad->objects;
      std::string typeName = cj["type"].get<std::string>();
      const TypeInfo* type = TypeRegistry::instance().find(typeName);
      if (!type) return failHere(o, "unknown component type " + typeName);
      Component* c = nullptr;
      if (type == typeOf<Transform>()) {
        c = &o->transform();
      } else if (!type->create) {
        return failHere(o, "component type " + typeName + " cannot be placed on an object");
      } else {
        c = o->addComponent(type);
      }
      for (auto& [key, value] : cj.items()) {
        if (key != "type" && key != "fields" && !(key.size() && key[0] == '_'))
          return failHere(o, "component " + typeName + ": unknown key \"" + key + "\"");
      }
      if (cj.contains("fields")) {
        if (!cj["fields"].is_object())
          return failHere(o, "component " + typeName + ": fields must be an object");
        pending_.push_back({c, &cj["fields"], o});
      }
    }
  }
  if (j.contains("set") && !setFields(o, j)) return nullptr;
  if (j.contains("children")) {
    const auto& kids = j["children"];
    if (!kids.is_array()) return failHere(o, "children must be a list");
    for (auto& kj : kids) {
      if (!buildObject(kj, &o->transform())) return nullptr;
    }
  }
  return o;
}

bool SceneBuilder::setFields(GameObject* o, const json& j) {
  const json& set = j["set"];
  if (!j.contains("template"))
    return fail(o, "\"set\" only changes the fields of a placed template");
  if (!set.is_object())
    return fail(o, "set must be an object of component types, each with its fields");
  for (auto& [key, fields] : set.items()) {
    // "Type" is a component of the copy's root, "Part/Of/It/Type" one of a part below it.
    size_t slash = key.rfind('/');
    std::string typeName = slash == std::string::npos ? key : key.substr(slash + 1);
    GameObject* target = o;
    if (slash != std::string::npos) {
      Transform* t = o->transform().find(key.substr(0, slash));
      if (!t)
        return fail(o,
                    "set " + key + ": the template has no part \"" + key.substr(0, slash) + "\"");
      target = &t->gameObject();
    }
    Component* c = nullptr;
    for (const auto& have : target->components()) {
      if (have->typeName() == typeName) {
        c = have.get();
        break;
      }
    }
    if (!c) return fail(o, "set " + key + ": the template has no component " + typeName + " there");
    if (!fields.is_object()) return fail(o, "set " + key + ": fields must be an object");
    pending_.push_back({c, &fields, target});
  }
  return true;
}

// Resolves against this builder's ids. During the first pass only entries already visited are
// known, which matters for a template given as a ref.
GameObject* SceneBuilder::object(const json& j, std::string& err) {
  if (!j.is_object() || !j.contains("ref")) {
    err = "expected a reference {\"ref\": id}";
    return nullptr;
  }
  std::string id = idText(j["ref"]);
  auto it = ids_.find(id);
  // An exact match wins over a path, so an id that itself contains a slash can still be found.
  if (it != ids_.end()) return it->second;
  // "id/child/path": a part of a placed template (its own ids stay inside it).
  if (size_t slash = id.find('/'); slash != std::string::npos && slash > 0) {
    // Split at the first slash: "gun/Barrel/Tip" looks up "gun", then the path "Barrel/Tip" below
    // it. For "gun/" the path is empty and find returns the object itself.
    auto base = ids_.find(id.substr(0, slash));
    if (base != ids_.end()) {
      std::string part = id.substr(slash + 1);
      if (Transform* t = base->second->transform().find(part)) return &t->gameObject();
      err = "dangling reference: \"" + id.substr(0, slash) + "\" has no part \"" + part + "\"";
      return nullptr;
    }
  }
  err = "dangling reference: no object with id \"" + id + "\"";
  return nullptr;
}

GameObject* SceneBuilder::templ(const json& j, std::string& err) {
  std::string name;
  if (j.is_string()) {
    name = j.get<std::string>();
  } else if (j.is_object() && j.contains("template") && j["template"].is_string()) {
    name = j["template"].get<std::string>();
  } else if (j.is_object() && j.contains("ref")) {
    // A scene object used as a template.
    return object(j, err);
  } else {
    err = "expected a template {\"template\": name}";
    return nullptr;
  }
  return world_.templateByName(name, &err);
}

std::shared_ptr<Asset> SceneBuilder::asset(std::string_view kind, const json& j, std::string& err) {
  std::string name;
  if (j.is_string()) {
    name = j.get<std::string>();
  } else if (j.is_object() && j.contains("asset") && j["asset"].is_string()) {
    name = j["asset"].get<std::string>();
  } else {
    err = "expected an asset {\"asset\": name}";
    return nullptr;
  }
  return world_.assets().find(kind, name, source_, err);
}

}  // namespace tw
