#include "engine/animation/AnimatorController.h"

#include <algorithm>
#include <map>

#include "engine/core/Log.h"
#include "engine/scene/AssetDatabase.h"

namespace tw {
namespace {

using nlohmann::json;

// Both "flag" and "bool" give Flag. On an unknown word `t` keeps its old value and the result is
// false.
bool readParamType(std::string_view s, ParamType& t) {
  if (s == "flag" || s == "bool") return t = ParamType::Flag, true;
  if (s == "trigger") return t = ParamType::Trigger, true;
  if (s == "float") return t = ParamType::Float, true;
  if (s == "int") return t = ParamType::Int, true;
  return false;
}

bool readMode(std::string_view s, ConditionMode& m) {
  if (s == "greater") return m = ConditionMode::Greater, true;
  if (s == "less") return m = ConditionMode::Less, true;
  if (s == "equals") return m = ConditionMode::Equals, true;
  if (s == "notEqual") return m = ConditionMode::NotEqual, true;
  if (s == "if") return m = ConditionMode::If, true;
  if (s == "ifNot") return m = ConditionMode::IfNot, true;
  return false;
}

// If and IfNot test flags and triggers, the four comparisons test floats and ints. So "equals" on
// a trigger is refused, and so is "if" on an int.
bool modeFits(ConditionMode m, ParamType t) {
  bool number = t == ParamType::Float || t == ParamType::Int;
  if (m == ConditionMode::If || m == ConditionMode::IfNot) return !number;
  return number;
}

// An absent key counts as success and leaves `out` at the caller's default; false means the key is
// there but holds a non-number (null included) or a value below `minValue`. The bound itself is
// allowed. A `minValue` of -1e300 means no lower limit and keeps the bound out of the message.
bool readNumber(const json& j, const char* key, double& out, double minValue, std::string& why) {
  if (!j.contains(key)) return true;
  if (!j[key].is_number() || j[key].get<double>() < minValue) {
    why = std::string("\"") + key + "\" must be a number" +
          (minValue > -1e300 ? " of at least " + std::to_string(static_cast<int>(minValue)) : "");
    return false;
  }
  out = j[key].get<double>();
  return true;
}

// Works for a single fromJson call: it holds references to the controller and to its parameter
// list, so both must outlive it. The clip maps are shared by all layers of that controller.
class Reader {
 public:
  Reader(AnimatorController& c, std::vector<AnimatorParameter>& params, AssetDatabase* db)
      : controller_(c), params_(params), db_(db) {}

  void warn(const std::string& what) const {
    Log::warning("animator controller " + controller_.name() + ": " + what);
  }

  // The index found here is stored in conditions and in `speedParam`, so parameters may only be
  // appended, never reordered or removed, once layers are being read.
  int paramIndex(std::string_view name) const {
    for (size_t i = 0; i < params_.size(); ++i)
      if (params_[i].name == name) return static_cast<int>(i);
    return -1;
  }

  // Skipped entries leave no gap, so an index counts kept parameters, not list positions: if the
  // second of three has an unknown type, the third gets index 1.
  void readParameters(const json& list) {
    if (!list.is_array()) {
      warn("\"parameters\" must be a list; none read");
      return;
    }
    for (size_t i = 0; i < list.size(); ++i) {
      const json& pj = list[i];
      AnimatorParameter p;
      if (!pj.is_object() || !pj.contains("name") || !pj["name"].is_string() ||
          pj["name"].get<std::string>().empty()) {
        warn("parameter " + std::to_string(i) + " needs a \"name\"; skipped");
        continue;
      }
      p.name = pj["name"].get<std::string>();
      // A missing or non-string type becomes "", which readParamType refuses, so one warning
      // covers every case.
      std::string type =
          pj.contains("type") && pj["type"].is_string() ? pj["type"].get<std::string>() : "";
      if (!readParamType(type, p.type)) {
        warn("parameter " + p.name + ": \"type\" must be flag, trigger, float or int; skipped");
        continue;
      }
      if (paramIndex(p.name) >= 0) {
        warn("parameter " + p.name + " is declared twice; the first one counts");
        continue;
      }
      // A default of the wrong type costs only the default. The parameter is still added, so
      // conditions that name it keep working.
      if (pj.contains("default")) {
        const json& d = pj["default"];
        bool ok = true;
        switch (p.type) {
          case ParamType::Flag:
          case ParamType::Trigger:
            ok = d.is_boolean();
            if (ok) p.defaultBool = d.get<bool>();
            break;
          case ParamType::Float:
            ok = d.is_number();
            if (ok) p.defaultFloat = d.get<float>();
            break;
          case ParamType::Int:
            // The JSON library stores 2.0 as a floating-point number, so an int parameter accepts
            // 2 but not 2.0. A float parameter takes either.
            ok = d.is_number_integer() || d.is_number_unsigned();
            if (ok) p.defaultInt = d.get<int>();
            break;
        }
        if (!ok)
          warn("parameter " + p.name +
               ": \"default\" does not fit its type; it starts at its type's zero");
      }
      params_.push_back(std::move(p));
    }
  }

  // Must run before any layer is read, since clipNamed looks here first. A clip that fails to
  // parse gets no entry.
  void readInlineClips(const json& clips) {
    if (!clips.is_object()) {
      warn("\"clips\" must be an object of name: clip");
      return;
    }
    for (auto& [name, cj] : clips.items()) {
      std::string err;
      auto clip = AnimationClip::fromJson(name, cj, err);
      if (!clip) {
        warn(err + "; states that play it hold their pose");
        continue;
      }
      inline_[name] = std::move(clip);
    }
  }

  // Looks among the inline clips, then those already resolved, then the asset database, so an
  // inline clip hides a content clip of the same name. Null is a valid outcome: the state is kept
  // without a clip. Misses are not remembered, so each state naming a missing clip gets its own
  // warning with its own `where`.
  std::shared_ptr<const AnimationClip> clipNamed(const std::string& name,
                                                 const std::string& where) {
    if (auto it = inline_.find(name); it != inline_.end()) return it->second;
    if (auto it = resolved_.find(name); it != resolved_.end()) return it->second;
    // This text stands only when no lookup is possible; it is cleared before the database is
    // asked, so that it can't be reported for a failed search.
    std::string err =
        "no clip named " + name + " in the controller and no content source to look in";
    std::shared_ptr<const AnimationClip> clip;
    if (db_ && db_->loadingSource()) {
      err.clear();
      auto asset = db_->find(AnimationClip::kAssetKind, name, *db_->loadingSource(), err);
      clip = std::dynamic_pointer_cast<const AnimationClip>(asset);
      if (asset && !clip) err = name + " is not an animation clip";
    }
    if (!clip) {
      warn(where + ": " + err + "; the state holds its pose");
      return nullptr;
    }
    // Later states naming this clip get the same pointer, which lets fromJson list it once by
    // comparing pointers.
    resolved_[name] = clip;
    return clip;
  }

  // False (with `why`) when the transition cannot be kept.
  bool readTransition(const json& tj, const AnimatorLayer& layer, AnimatorTransition& t,
                      bool anyState, std::string& why) {
    if (!tj.is_object() || !tj.contains("to") || !tj["to"].is_string()) {
      why = "needs a target state \"to\"";
      return false;
    }
    std::string to = tj["to"].get<std::string>();
    // Targets are looked up in this layer alone, so a transition can't cross layers. All the
    // layer's states must be in place by now.
    t.target = layer.stateIndex(to);
    if (t.target < 0) {
      why = "no state named " + to;
      return false;
    }
    if (!readNumber(tj, "duration", t.duration, 0, why) ||
        !readNumber(tj, "offset", t.offset, 0, why))
      return false;
    // Giving "exitTime" turns the wait on by itself, and an explicit "hasExitTime" then overrides
    // that. With "exitTime": 0.9 the transition waits; with "hasExitTime": false beside it, 0.9 is
    // stored but not waited for.
    t.hasExitTime = tj.contains("exitTime");
    if (!readNumber(tj, "exitTime", t.exitTime, 0, why)) return false;
    if (tj.contains("hasExitTime")) {
      if (!tj["hasExitTime"].is_boolean())
        return why = "\"hasExitTime\" must be true or false", false;
      t.hasExitTime = tj["hasExitTime"].get<bool>();
    }
    // Tested after the override above, so an any-state entry with an "exitTime" passes only if it
    // also says "hasExitTime": false.
    if (anyState && t.hasExitTime) {
      why = "an any-state transition cannot wait for an exit time";
      return false;
    }
    if (tj.contains("canTransitionToSelf")) {
      if (!tj["canTransitionToSelf"].is_boolean())
        return why = "\"canTransitionToSelf\" must be true or false", false;
      t.canTransitionToSelf = tj["canTransitionToSelf"].get<bool>();
    }
    if (tj.contains("conditions")) {
      const json& cs = tj["conditions"];
      if (!cs.is_array()) return why = "\"conditions\" must be a list", false;
      // One bad condition rejects the whole transition. Dropping just the condition would leave a
      // transition that fires on fewer tests than were written.
      for (const json& cj : cs) {
        TransitionCondition c;
        if (!cj.is_object() || !cj.contains("param") || !cj["param"].is_string())
          return why = "a condition needs a \"param\"", false;
        std::string pname = cj["param"].get<std::string>();
        c.param = paramIndex(pname);
        if (c.param < 0) return why = "a condition names no parameter " + pname, false;
        std::string mode =
            cj.contains("mode") && cj["mode"].is_string() ? cj["mode"].get<std::string>() : "";
        if (!readMode(mode, c.mode))
          return why = "condition on " + pname +
                       ": \"mode\" must be greater, less, equals, notEqual, if or ifNot",
                 false;
        ParamType type = params_[static_cast<size_t>(c.param)].type;
        if (!modeFits(c.mode, type))
          return why = "condition on " + pname + ": mode " + mode + " does not apply to a " +
                       paramTypeName(type),
                 false;
        // If and IfNot ignore "value". The others store it as a float even for int parameters, so
        // whole numbers beyond 16777216 may be rounded: 16777217 becomes 16777216.
        if (c.mode != ConditionMode::If && c.mode != ConditionMode::IfNot) {
          if (!cj.contains("value") || !cj["value"].is_number())
            return why = "condition on " + pname + ": needs a number \"value\"", false;
          c.threshold = cj["value"].get<float>();
        }
        t.conditions.push_back(c);
      }
    }
    // An empty "conditions" list counts as none. Such a transition would have nothing to hold it
    // back, so it is refused.
    if (t.conditions.empty() && !t.hasExitTime) {
      why = "has neither conditions nor an exit time";
      return false;
    }
    return true;
  }

  // A null `list` means the key was absent and is no error. Kept transitions stay in their written
  // order, while the number in a warning is the position in the JSON list. `why` continues the
  // sentence "transition N ...", so readTransition words its reasons to fit. A rejected `t` may be
  // half filled and is thrown away here.
  void readTransitions(const json* list, const AnimatorLayer& layer,
                       std::vector<AnimatorTransition>& out, bool anyState,
                       const std::string& where) {
    if (!list) return;
    if (!list->is_array()) {
      warn(where + ": transitions must be a list; none read");
      return;
    }
    for (size_t i = 0; i < list->size(); ++i) {
      AnimatorTransition t;
      std::string why;
      if (!readTransition((*list)[i], layer, t, anyState, why)) {
        warn(where + ": transition " + std::to_string(i) + " " + why + "; dropped");
        continue;
      }
      out.push_back(std::move(t));
    }
  }

  // Returns false only when "weight" or "states" has the wrong type; lesser faults are warned
  // about and passed over. The caller sets `layer.name` first, as every message uses it. States
  // are read in one pass and their transitions in a second.
  bool readLayer(const json& lj, AnimatorLayer& layer, std::string& err) {
    std::string where = "layer " + layer.name;
    if (lj.contains("weight")) {
      if (!lj["weight"].is_number()) {
        err = where + ": \"weight\" must be a number";
        return false;
      }
      // Out-of-range weights are pulled in, not refused: 1.7 becomes 1 and -0.2 becomes 0.
      layer.weight = std::clamp(lj["weight"].get<float>(), 0.0f, 1.0f);
    }
    const json* states = lj.contains("states") ? &lj["states"] : nullptr;
    if (states && !states->is_array()) {
      err = where + ": \"states\" must be a list";
      return false;
    }
    if (!states || states->empty()) warn(where + " has no states; it plays nothing");
    // Names first: transitions may point forward.
    std::vector<const json*> kept;
    if (states) {
      for (size_t i = 0; i < states->size(); ++i) {
        const json& sj = (*states)[i];
        if (!sj.is_object() || !sj.contains("name") || !sj["name"].is_string()) {
          warn(where + ": state " + std::to_string(i) + " needs a \"name\"; skipped");
          continue;
        }
        AnimatorState s;
        s.name = sj["name"].get<std::string>();
        if (layer.stateIndex(s.name) >= 0) {
          warn(where + ": state " + s.name + " is declared twice; the first one counts");
          continue;
        }
        std::string swhere = where + ": state " + s.name;
        // A null clip is treated like an absent one: the state has no clip and no warning is
        // given.
        if (sj.contains("clip") && !sj["clip"].is_null()) {
          if (sj["clip"].is_string()) {
            s.clip = clipNamed(sj["clip"].get<std::string>(), swhere);
          } else {
            warn(swhere + ": \"clip\" must be a clip's name; the state holds its pose");
          }
        }
        // Negative speeds are accepted. If the value is not a number, readNumber leaves `speed` at
        // 1, which is what the warning promises.
        double speed = 1;
        std::string why;
        if (!readNumber(sj, "speed", speed, -1e300, why)) warn(swhere + ": " + why + "; speed 1");
        s.speed = static_cast<float>(speed);
        // An int parameter is refused just like an unknown name. The test for `p >= 0` must come
        // first, as it guards the index into `params_`.
        if (sj.contains("speedParam")) {
          int p =
              sj["speedParam"].is_string() ? paramIndex(sj["speedParam"].get<std::string>()) : -1;
          if (p >= 0 && params_[static_cast<size_t>(p)].type == ParamType::Float) {
            s.speedParam = p;
          } else {
            warn(swhere + ": \"speedParam\" names no float parameter; ignored");
          }
        }
        layer.states.push_back(std::move(s));
        // Keeps `kept[i]` paired with `layer.states[i]`. With A, a nameless entry and B, B is
        // third in the JSON but index 1 in both lists; using the JSON position would give
        // transitions to the wrong state.
        kept.push_back(&sj);
      }
    }
    // `layer.states` no longer grows here, so the references into it that are passed down stay
    // valid.
    for (size_t i = 0; i < kept.size(); ++i) {
      const json& sj = *kept[i];
      readTransitions(sj.contains("transitions") ? &sj["transitions"] : nullptr, layer,
                      layer.states[i].transitions, false,
                      where + ": state " + layer.states[i].name);
    }
    readTransitions(lj.contains("anyState") ? &lj["anyState"] : nullptr, layer, layer.anyState,
                    true, where + ": any state");
    // Looked up among the kept states, so one that was skipped can't be the default. On failure
    // `defaultState` is left as it was.
    if (lj.contains("defaultState")) {
      int d = lj["defaultState"].is_string()
                  ? layer.stateIndex(lj["defaultState"].get<std::string>())
                  : -1;
      if (d >= 0) {
        layer.defaultState = d;
      } else {
        warn(where + ": \"defaultState\" names no state; the first state is the default");
      }
    }
    return true;
  }

 private:
  AnimatorController& controller_;
  std::vector<AnimatorParameter>& params_;
  // May be null; then only inline clips can be found.
  AssetDatabase* db_;
  std::map<std::string, std::shared_ptr<const AnimationClip>, std::less<>> inline_;
  std::map<std::string, std::shared_ptr<const AnimationClip>, std::less<>> resolved_;
};

}  // namespace

// Gives the words readParamType accepts, except that a type written "bool" is reported as "flag".
// The "?" is reached only by a value outside the enum.
const char* paramTypeName(ParamType t) {
  switch (t) {
    case ParamType::Flag:
      return "flag";
    case ParamType::Trigger:
      return "trigger";
    case ParamType::Float:
      return "float";
    case ParamType::Int:
      return "int";
  }
  return "?";
}

// Exact, case-sensitive match, or -1. While readLayer is still adding states it sees just those
// kept so far, which is how duplicates are caught.
int AnimatorLayer::stateIndex(std::string_view n) const {
  for (size_t i = 0; i < states.size(); ++i)
    if (states[i].name == n) return static_cast<int>(i);
  return -1;
}

// Uses the same numbering as the indices stored in conditions, because Reader fills this very
// list.
int AnimatorController::parameterIndex(std::string_view n) const {
  for (size_t i = 0; i < parameters_.size(); ++i)
    if (parameters_[i].name == n) return static_cast<int>(i);
  return -1;
}

// Returns null with `err` set on failure, and the partly built controller is released. Problems
// that were only warned about do not touch `err`.
std::shared_ptr<AnimatorController> AnimatorController::fromJson(std::string name, const json& j,
                                                                 AssetDatabase* db,
                                                                 std::string& err) {
  if (!j.is_object()) {
    err = "animator controller " + name + ": not a JSON object";
    return nullptr;
  }
  auto c = std::make_shared<AnimatorController>(name);
  Reader reader(*c, c->parameters_, db);
  if (j.contains("parameters")) reader.readParameters(j["parameters"]);
  if (j.contains("clips")) reader.readInlineClips(j["clips"]);

  std::string lerr;
  if (j.contains("layers")) {
    const json& layers = j["layers"];
    // An empty list is an error, while a missing "layers" key selects the single-layer form below.
    if (!layers.is_array() || layers.empty()) {
      err = "animator controller " + name + ": \"layers\" must be a non-empty list";
      return nullptr;
    }
    for (size_t i = 0; i < layers.size(); ++i) {
      if (!layers[i].is_object()) {
        err = "animator controller " + name + ": layer " + std::to_string(i) + " is not an object";
        return nullptr;
      }
      AnimatorLayer layer;
      // An unnamed layer is called by its position, so the first one becomes "0".
      layer.name = layers[i].contains("name") && layers[i]["name"].is_string()
                       ? layers[i]["name"].get<std::string>()
                       : std::to_string(i);
      if (!reader.readLayer(layers[i], layer, lerr)) {
        err = "animator controller " + name + ": " + lerr;
        return nullptr;
      }
      c->layers_.push_back(std::move(layer));
    }
  } else {
    // Without "layers" the root object is itself read as a layer, so "states", "anyState" and
    // "defaultState" may stand at the top level.
    AnimatorLayer layer;
    layer.name = "Base";
    if (!reader.readLayer(j, layer, lerr)) {
      err = "animator controller " + name + ": " + lerr;
      return nullptr;
    }
    c->layers_.push_back(std::move(layer));
  }
  // Overrides whatever weight was read, so 0.3 on the first layer becomes 1. Both branches above
  // add at least one layer, so front() has an element.
  c->layers_.front().weight = 1;

  // Clips are compared by pointer and counted once each: two states sharing a clip with 3 events
  // add 3 to the total, not 6. An inline clip that no state plays is not listed.
  for (auto& layer : c->layers_)
    for (auto& s : layer.states)
      if (s.clip && std::find(c->clips_.begin(), c->clips_.end(), s.clip) == c->clips_.end()) {
        c->clips_.push_back(s.clip);
        c->totalEvents_ += s.clip->events().size();
      }
  return c;
}

}  // namespace tw
