/*
 * Loads, saves and runs the calls that scene files bind to interface events. fromJson checks each
 * name, index and argument against the type registry while a scene is read, whereas invoke looks
 * the component and operation up again on each run, since the target may be gone by then. remap
 * redirects the references of a copied call. An action argument is itself a PersistentCall, so
 * toJson, fromJson and remap recurse into it.
 */
#include "engine/ui/UiEvent.h"

#include "engine/scene/GameObject.h"

namespace tw {
namespace {

// A key such as "_x" passes and is then ignored; a key outside this list makes fromJson fail, so a
// misspelt "agr" is reported instead of dropped.
bool knownCallKey(const std::string& k) {
  return k == "target" || k == "component" || k == "index" || k == "operation" || k == "arg" ||
         k == "arg2" || (!k.empty() && k[0] == '_');
}

}  // namespace

Component* PersistentCall::targetComponent() const {
  const TypeInfo* type = TypeRegistry::instance().find(component);
  return type ? findComponentOn(target.get(), type, index) : nullptr;
}

std::string PersistentCall::describe() const {
  return component + "." + operation;
}

// A null owner is normal for an action run later, which has no owner to name.
std::string describeOwner(const Component* owner) {
  if (!owner) return "an interface event";
  return owner->typeName() + " on " + owner->gameObject().path();
}

// False means that the target, component or operation name was missing and one line was logged;
// otherwise the result is that of callOperation.
bool PersistentCall::invoke(const Component* owner, const OpArg* eventValue) const {
  if (!target) {
    Log::error("missing reference: " + describeOwner(owner) + " calls " + describe() +
               " on a destroyed object");
    return false;
  }
  Component* c = targetComponent();
  if (!c) {
    Log::error(describeOwner(owner) + " calls " + describe() + " but " + target->path() +
               " has no " + component);
    return false;
  }
  // fromJson accepts a call with no operation, so an empty name can get this far.
  if (operation.empty()) {
    Log::error(describeOwner(owner) + " has a call to " + component + " without an operation");
    return false;
  }
  const OpInfo* op = c->type()->findOp(operation);
  if (!op) return c->callOperation(operation);  // logs the missing operation
  OpArg arg;
  // A fixed argument wins over the event's value, which is used only when its type matches
  // exactly. With no fixed argument, a slider's 0.5 reaches a Float operation as 0.5, but an Int
  // operation gets 0.
  if (argType != ArgType::None) {
    arg.type = argType;
    arg.b = boolArg;
    arg.i = intArg;
    arg.f = floatArg;
    arg.s = stringArg;
    arg.o = objectArg.get();
  } else if (op->arg != ArgType::None && eventValue && eventValue->type == op->arg) {
    arg = *eventValue;
  } else if (op->arg != ArgType::None) {
    // No value given in the scene: the argument type's zero, as an unset
    // argument of an editor-bound call has.
    arg.type = op->arg;
  }
  OpArg second;
  // The operation's own signature decides here, not arg2Type: when the scene gives no "arg2", the
  // operation still receives a second argument, holding the defaults and no action.
  if (op->arg2 != ArgType::None) {
    second.type = op->arg2;
    second.b = boolArg2;
    second.i = intArg2;
    second.f = floatArg2;
    second.s = stringArg2;
    if (actionArg2) {
      // The action is run later (a reward, say), maybe after this call's
      // owner is gone: it keeps its own copy of the call.
      std::shared_ptr<PersistentCall> call = actionArg2;
      // With no event value to fall back on, the action's operation gets its fixed argument or a
      // zero.
      second.action = [call] { call->invoke(nullptr, nullptr); };
    }
    // Only the address of a local is passed, so an operation that needs the second argument after
    // it returns must copy it.
    arg.second = &second;
  }
  return c->callOperation(operation, arg);
}

json FieldTraits<PersistentCall>::toJson(const PersistentCall& c) {
  json j = {{"target", c.target ? json(c.target->path()) : json(nullptr)},
            {"component", c.component},
            {"operation", c.operation}};
  if (c.index != 0) j["index"] = c.index;
  switch (c.argType) {
    case ArgType::None:
      break;
    case ArgType::Bool:
      j["arg"] = c.boolArg;
      break;
    case ArgType::Int:
      j["arg"] = c.intArg;
      break;
    case ArgType::Float:
      j["arg"] = c.floatArg;
      break;
    case ArgType::String:
      j["arg"] = c.stringArg;
      break;
    case ArgType::Object:
      // Null is written rather than leaving the key out: read back, it is still a fixed argument,
      // so the event's value does not take its place.
      j["arg"] = c.objectArg ? json(c.objectArg->path()) : json(nullptr);
      break;
    case ArgType::Action:
      break;
  }
  switch (c.arg2Type) {
    case ArgType::Bool:
      j["arg2"] = c.boolArg2;
      break;
    case ArgType::Int:
      j["arg2"] = c.intArg2;
      break;
    case ArgType::Float:
      j["arg2"] = c.floatArg2;
      break;
    case ArgType::String:
      j["arg2"] = c.stringArg2;
      break;
    case ArgType::Action:
      if (c.actionArg2) j["arg2"] = toJson(*c.actionArg2);
      break;
    case ArgType::None:
    case ArgType::Object:
      break;
  }
  return j;
}

// Parses into a local and assigns it at the very end, so a failure leaves `c` untouched. The order
// matters: the component is looked up on the target, and the operation and its argument types come
// from the component's type.
bool FieldTraits<PersistentCall>::fromJson(const json& j, PersistentCall& c, RefResolver& r,
                                           std::string& err) {
  if (!j.is_object()) {
    err = "expected a call {\"target\": ..., \"component\": ..., \"operation\": ...}";
    return false;
  }
  for (auto& [key, value] : j.items()) {
    if (!knownCallKey(key)) return err = "unknown key \"" + key + "\" in a call", false;
  }
  PersistentCall out;
  // Reading a missing key of a const json object is undefined, so contains comes first here and
  // below.
  if (!j.contains("target") || j["target"].is_null()) return err = "a call needs a target", false;
  GameObject* target = r.object(j["target"], err);
  if (!target) return false;
  out.target = target;
  if (!j.contains("component") || !j["component"].is_string())
    return err = "a call needs a component type name", false;
  out.component = j["component"].get<std::string>();
  const TypeInfo* type = TypeRegistry::instance().find(out.component);
  if (!type) return err = "unknown component type " + out.component, false;
  if (j.contains("index")) {
    // A value of -1 fails, and so does 2.0, which the json library holds as a float.
    if (!j["index"].is_number_integer() || j["index"].get<int64_t>() < 0)
      return err = "a call's index must be a whole number from 0", false;
    out.index = j["index"].get<int>();
  }
  // The target's components must already exist when its calls are read, or this lookup fails.
  if (!findComponentOn(target, type, out.index))
    return err = "the call's target " + target->name() + " has no " + out.component, false;
  const OpInfo* op = nullptr;
  if (j.contains("operation")) {
    if (!j["operation"].is_string()) return err = "a call's operation must be a text", false;
    out.operation = j["operation"].get<std::string>();
    // `op` stays null for a missing or empty operation, and any "arg" or "arg2" is then refused,
    // as there is no type to read it by.
    op = out.operation.empty() ? nullptr : type->findOp(out.operation);
    if (!out.operation.empty() && !op)
      return err = out.component + " has no operation " + out.operation, false;
  }
  if (j.contains("arg")) {
    const json& a = j["arg"];
    if (!op || op->arg == ArgType::None)
      return err = "the call " + out.describe() + " takes no argument", false;
    // The type comes from the registered operation, so scene files never state it.
    out.argType = op->arg;
    switch (op->arg) {
      case ArgType::None:
        break;
      case ArgType::Bool:
        if (!a.is_boolean()) return err = "the argument must be true or false", false;
        out.boolArg = a.get<bool>();
        break;
      case ArgType::Int:
        if (!FieldTraits<int>::fromJson(a, out.intArg, r, err)) return false;
        break;
      case ArgType::Float:
        if (!FieldTraits<float>::fromJson(a, out.floatArg, r, err)) return false;
        break;
      case ArgType::String:
        if (!a.is_string()) return err = "the argument must be a text", false;
        out.stringArg = a.get<std::string>();
        break;
      case ArgType::Object:
        if (!a.is_null()) {
          GameObject* o = r.object(a, err);
          if (!o) return false;
          out.objectArg = o;
        }
        break;
      case ArgType::Action:
        break;
    }
  }
  if (j.contains("arg2")) {
    const json& a = j["arg2"];
    if (!op || op->arg2 == ArgType::None)
      return err = "the call " + out.describe() + " takes no second argument", false;
    out.arg2Type = op->arg2;
    switch (op->arg2) {
      case ArgType::Bool:
        if (!a.is_boolean()) return err = "the second argument must be true or false", false;
        out.boolArg2 = a.get<bool>();
        break;
      case ArgType::Int:
        if (!FieldTraits<int>::fromJson(a, out.intArg2, r, err)) return false;
        break;
      case ArgType::Float:
        if (!FieldTraits<float>::fromJson(a, out.floatArg2, r, err)) return false;
        break;
      case ArgType::String:
        if (!a.is_string()) return err = "the second argument must be a text", false;
        out.stringArg2 = a.get<std::string>();
        break;
      case ArgType::Action: {
        auto action = std::make_shared<PersistentCall>();
        // The nested call obeys the same rules, and its error gains a prefix: "the action: a call
        // needs a target".
        if (!fromJson(a, *action, r, err)) return err = "the action: " + err, false;
        out.actionArg2 = std::move(action);
        break;
      }
      case ArgType::None:
      case ArgType::Object:
        return err = "the call " + out.describe() + " takes no second argument of that kind", false;
    }
  }
  c = std::move(out);
  return true;
}

// Copying a call copies only the pointer to its action, so remapping that action in place would
// redirect the original's call too.
void FieldTraits<PersistentCall>::remap(PersistentCall& c, RefRemap& m) {
  FieldTraits<Ref<GameObject>>::remap(c.target, m);
  FieldTraits<Ref<GameObject>>::remap(c.objectArg, m);
  if (c.actionArg2) {
    // A spawned copy gets an action of its own, pointing into the copy.
    auto action = std::make_shared<PersistentCall>(*c.actionArg2);
    remap(*action, m);
    c.actionArg2 = std::move(action);
  }
}

}  // namespace tw
