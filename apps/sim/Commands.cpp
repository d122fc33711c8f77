// The runner's built-in script commands.
#include <cmath>
#include <filesystem>
#include <sstream>

#include "apps/sim/JsonLine.h"
#include "apps/sim/Runner.h"
#include "apps/sim/Selector.h"
#include "engine/core/SettingsStore.h"
#include "engine/input/Input.h"
#include "engine/platform/AdService.h"
#include "engine/platform/Platform.h"
#include "engine/runtime/Engine.h"

#include "engine/math/Mathf.h"
#include "engine/render/Camera.h"
#include "engine/ui/Button.h"

namespace tw::sim {

namespace fs = std::filesystem;
using Form = CommandShape::Form;

namespace {

// ---- argument checks before the run -------------------------------------

std::string checkSelector(const std::string& s) {
  // The checkers share one convention: an empty string means the argument is fine, anything else
  // is the message to show. They look only at the text, never at the scene, so a selector that
  // parses may still match nothing when the command runs.
  std::string err;
  return parseSelector(s, err) ? std::string() : err;
}

std::string checkComponent(const std::string& s) {
  std::string type;
  int index = 0;
  return parseComponentSpec(s, type, index)
             ? std::string()
             : "component \"" + s + "\": a type name, optionally with an index [n]";
}

std::string checkSeconds(const std::string& s) {
  double v = 0;
  // Writing the test as v >= 0, not as a refusal of v < 0, also turns away NaN, which fails every
  // ordered comparison.
  return readNumber(s, v) && v >= 0 ? std::string()
                                    : "\"" + s + "\" is no number of seconds (0 or more)";
}

std::string checkFloat(const std::string& s) {
  float v = 0;
  return readNumber(s, v) ? std::string() : "\"" + s + "\" is no number";
}

template <class... C>
std::function<std::string(const Command&)> checks(C... fns) {
  // Joins several checkers into one. The fold runs them in the order given and stops calling them
  // once `e` holds a message, so the first complaint is the one reported. The checkers are
  // captured by value because the returned function outlives this call.
  return [=](const Command& c) {
    std::string e;
    ((e.empty() ? (void)(e = fns(c)) : (void)0), ...);
    return e;
  };
}

// Checks argument i with fn (when the command has it).
auto arg(size_t i, std::string (*fn)(const std::string&)) {
  // A missing argument passes here, which lets optional arguments share the checkers. The number
  // of arguments is the business of the command's shape.
  return [=](const Command& c) { return i < c.args.size() ? fn(c.args[i]) : std::string(); };
}

// ---- values -------------------------------------------------------------

// Field values of double type print as doubles; every other number comes
// from a float.
json printable(const FieldInfo& f, json v) {
  // A float 0.1 widened to double reads 0.10000000149011612, digits that mean nothing. Real
  // doubles skip the shortening so that they keep the digits they do have.
  if (f.typeName == "double" || f.typeName == "list<double>") return v;
  return floatsShort(v);
}

// The text of `set ... VALUE` as the field's data: a text field takes it as
// written; others read it as JSON ([1, 2, 3], true, null, "text"), as
// numbers separated by spaces or commas (1 2 3), or else as a word (a
// selector or a name).
json valueOf(const FieldInfo& f, const std::string& text) {
  // Text fields return before the JSON attempt, or a value such as true or 12 would arrive as a
  // boolean or a number instead of text.
  if (f.typeName == "string") return json(text);
  // The false argument turns parse exceptions off; text that is not JSON comes back as a discarded
  // value and falls through to the looser forms.
  json j = json::parse(text, nullptr, false);
  if (!j.is_discarded()) return j;
  json numbers = json::array();
  std::string word;
  bool allNumbers = true;
  auto flush = [&] {
    if (word.empty()) return;
    double d = 0;
    if (readNumber(word, d)) {
      numbers.push_back(d);
    } else {
      allNumbers = false;
    }
    word.clear();
  };
  for (char ch : text) {
    if (ch == ' ' || ch == '\t' || ch == ',') {
      flush();
    } else {
      word += ch;
    }
  }
  // The last word has no separator after it, so it is flushed here. For "1, 2 3" the comma and
  // spaces each end a word, empty words are skipped, and the result is [1, 2, 3].
  flush();
  // A list needs at least two numbers. One word that readNumber rejects is enough to keep the
  // whole text as written, so "Door 2" stays a name.
  if (allNumbers && numbers.size() > 1) return numbers;
  return json(text);
}

bool parseArg(Runner& r, const OpInfo& op, const std::string& text, OpArg& a) {
  // Fills `a` according to the operation's declared type, and reports through r.fail when the text
  // does not fit. For a text argument a.s refers to the caller's string, so that string must live
  // until the operation has been called.
  a.type = op.arg;
  switch (op.arg) {
    case ArgType::None:
      return true;
    case ArgType::Bool:
      if (text != "true" && text != "false")
        return r.fail(op.name + " takes true or false, not \"" + text + "\"");
      a.b = text == "true";
      return true;
    case ArgType::Int:
      if (!readNumber(text, a.i))
        return r.fail(op.name + " takes a whole number, not \"" + text + "\"");
      return true;
    case ArgType::Float:
      if (!readNumber(text, a.f)) return r.fail(op.name + " takes a number, not \"" + text + "\"");
      return true;
    case ArgType::String:
      a.s = text;
      return true;
    case ArgType::Object:
      // The word null is taken as no object before any selector is tried, so an object cannot be
      // reached here by the bare selector null.
      if (text == "null") return true;
      a.o = r.select(text);
      return a.o != nullptr;
    case ArgType::Action:
      return r.fail(op.name + " takes an action second, never first");
  }
  return false;
}

// The second argument of a two-argument operation. An action is written
// "SEL COMP OP" (an operation without arguments, run when the action is);
// an empty text is an action that does nothing.
bool parseSecondArg(Runner& r, const OpInfo& op, const std::string& text, OpArg& a) {
  if (op.arg2 != ArgType::Action) {
    // parseArg looks only at `arg`, so a copy of the operation with its second type moved into
    // that place lets both arguments share the same parsing and messages, still under the
    // operation's own name.
    OpInfo as = op;
    as.arg = op.arg2;
    return parseArg(r, as, text, a);
  }
  a.type = ArgType::Action;
  if (text.empty()) return true;
  std::istringstream in(text);
  std::string sel, comp, name, extra;
  // Exactly three words are accepted: reading a fourth must fail. The selector, component and
  // operation therefore cannot contain spaces in this form.
  if (!(in >> sel >> comp >> name) || (in >> extra))
    return r.fail(op.name + " takes an action \"SEL COMP OP\" second, not \"" + text + "\"");
  GameObject* o = r.select(sel);
  Component* c = o ? r.component(*o, comp) : nullptr;
  if (!c) return false;
  const OpInfo* target = c->type()->findOp(name);
  if (!target || target->arg != ArgType::None)
    return r.fail(c->typeName() + " has no operation " + name + " without arguments");
  // The action may run long after this command, when the component could be gone. It holds a Ref
  // and asks for the live object at that time, and does nothing if there is none. The object is
  // selected now, not when the action runs.
  Ref<Component> ref(c);
  a.action = [ref, target] {
    if (Component* live = ref.get()) target->call(live, OpArg{});
  };
  return true;
}

bool click(Runner& r, GameObject& o) {
  if (auto* b = o.getComponent<Button>()) {
    // Button::click keeps to the rule of taps: nothing while the object is
    // inactive or the button not interactable.
    b->click();
    return true;
  }
  // Any other component that answers "click" as a button does.
  for (size_t i = 0; i < o.components().size(); ++i) {
    Component* c = o.components()[i].get();
    const OpInfo* op = c->type() ? c->type()->findOp("click") : nullptr;
    if (!op || op->arg != ArgType::None) continue;
    // On an inactive object the operation is not called, yet the command still succeeds, matching
    // the Button case above. The first component with a fitting operation ends the search.
    if (o.activeInHierarchy()) op->call(c, OpArg{});
    return true;
  }
  return r.fail(o.path() + " has no Button");
}

}  // namespace

// ---- the commands -------------------------------------------------------

struct Builtins {
  static void add(Runner& R);
};

void Runner::addBuiltins() {
  Builtins::add(*this);
}

void Builtins::add(Runner& R) {
  // Each registration gives a name, a shape, a handler and an optional check. The two numbers of a
  // shape are the least and greatest count of arguments without the command's own name, so args[0]
  // is the first word after it. With `text` the last argument keeps its spaces, as call and set
  // need. A handler returns false when the command failed.
  auto words = [](int min, int max) { return CommandShape{min, max, Form::Words}; };
  auto text = [](int min, int max) { return CommandShape{min, max, Form::RestIsText}; };
  auto sel0 = arg(0, checkSelector);

  // Timing: run by the runner itself; only their shapes and checks are here.
  R.addBuiltin("at", words(1, 1), nullptr, arg(0, checkSeconds));
  R.addBuiltin("wait", words(1, 1), nullptr, arg(0, checkSeconds));
  R.addBuiltin("until", CommandShape{3, 3, Form::Until}, nullptr, [](const Command& c) {
    // The arguments are the condition, what it waits for, and a limit in seconds. The middle one
    // is checked as a selector only for active and inactive; for scene, host and log it is
    // accepted as it stands.
    const std::string& kind = c.args[0];
    if (kind != "scene" && kind != "active" && kind != "inactive" && kind != "host" &&
        kind != "log")
      return "no condition \"" + kind + "\" (scene, active, inactive, host, log)";
    if (kind == "active" || kind == "inactive") {
      std::string e = checkSelector(c.args[1]);
      if (!e.empty()) return e;
    }
    return checkSeconds(c.args[2]);
  });
  R.addBuiltin("quit", words(0, 0), nullptr);

  R.addBuiltin(
      "click", words(1, 1),
      [](Runner& r, const Command& c) {
        GameObject* o = r.select(c.args[0]);
        return o && click(r, *o);
      },
      sel0);

  R.addBuiltin(
      "call", text(3, 4),
      [](Runner& r, const Command& c) {
        GameObject* o = r.select(c.args[0]);
        Component* comp = o ? r.component(*o, c.args[1]) : nullptr;
        if (!comp) return false;
        const OpInfo* op = comp->type()->findOp(c.args[2]);
        if (!op) return r.fail(comp->typeName() + " has no operation " + c.args[2]);
        if (op->arg == ArgType::None && c.args.size() > 3)
          return r.fail(op->name + " takes no argument");
        if (op->arg != ArgType::None && c.args.size() < 4)
          return r.fail(op->name + " takes " + argTypeName(op->arg));
        // The argument's text outlives the call: a text argument points into it.
        std::string argText = c.args.size() > 3 ? c.args[3] : std::string();
        // A two-argument operation: the first word, then the rest.
        std::string secondText;
        if (op->arg2 != ArgType::None) {
          size_t cut = argText.find(' ');
          // For an operation taking a number and an action, "5 Door Lift open" splits into "5" and
          // "Door Lift open". Extra spaces at the split are dropped, and because only the first
          // space cuts, a first argument of text type can hold just one word here.
          if (cut != std::string::npos) {
            size_t from = argText.find_first_not_of(' ', cut);
            if (from != std::string::npos) secondText = argText.substr(from);
            argText.resize(cut);
          }
          // A missing second argument is an error except for an action, where empty text stands
          // for doing nothing.
          if (secondText.empty() && op->arg2 != ArgType::Action)
            return r.fail(op->name + " takes " + argTypeName(op->arg) + " and " +
                          argTypeName(op->arg2));
        }
        OpArg a, second;
        if (!parseArg(r, *op, argText, a)) return false;
        if (op->arg2 != ArgType::None) {
          if (!parseSecondArg(r, *op, secondText, second)) return false;
          // `second` is a local and `a` only points to it, so both, and the texts they were read
          // from, are declared in this scope to last through the call below.
          a.second = &second;
        }
        op->call(comp, a);
        return true;
      },
      checks(sel0, arg(1, checkComponent)));

  R.addBuiltin(
      "get", words(3, 3),
      [](Runner& r, const Command& c) {
        GameObject* o = r.select(c.args[0]);
        Component* comp = o ? r.component(*o, c.args[1]) : nullptr;
        if (!comp) return false;
        ordered_json extra{{"component", c.args[1]}, {"field", c.args[2]}};
        // Fields registered with the type come first. readExtraField is asked only for names the
        // type does not list, so it cannot hide a registered field.
        if (const FieldInfo* f = comp->type()->findField(c.args[2])) {
          r.printValue("get", printable(*f, f->get(comp)), extra);
          return true;
        }
        if (auto v = Runner::readExtraField(*comp, c.args[2])) {
          r.printValue("get", floatsShort(*v), extra);
          return true;
        }
        return r.fail(comp->typeName() + " has no field " + c.args[2]);
      },
      checks(sel0, arg(1, checkComponent)));

  R.addBuiltin(
      "set", text(4, 4),
      [](Runner& r, const Command& c) {
        GameObject* o = r.select(c.args[0]);
        Component* comp = o ? r.component(*o, c.args[1]) : nullptr;
        if (!comp) return false;
        const FieldInfo* f = comp->type()->findField(c.args[2]);
        if (!f) return r.fail(comp->typeName() + " has no field " + c.args[2]);
        // A field without a setter can still be read with get, so this is reported apart from an
        // unknown name.
        if (!f->set) return r.fail(comp->typeName() + "." + f->name + " cannot be written");
        std::string err;
        if (!f->set(comp, valueOf(*f, c.args[3]), r.refs(), err))
          return r.fail(comp->typeName() + "." + f->name + ": " + err);
        return true;
      },
      checks(sel0, arg(1, checkComponent)));

  R.addBuiltin(
      "enabled", words(2, 2),
      [](Runner& r, const Command& c) {
        GameObject* o = r.select(c.args[0]);
        Component* comp = o ? r.component(*o, c.args[1]) : nullptr;
        if (!comp) return false;
        // Prints the component's own switch and does not consult the object's active state, which
        // the active command reports. The extra keys give the line the same form as one from get.
        r.printValue("enabled", comp->enabled(),
                     ordered_json{{"component", c.args[1]}, {"field", "enabled"}});
        return true;
      },
      checks(sel0, arg(1, checkComponent)));

  R.addBuiltin("getstatic", words(2, 2), [](Runner& r, const Command& c) {
    const TypeInfo* t = TypeRegistry::instance().find(c.args[0]);
    if (!t) return r.fail("no component type named " + c.args[0]);
    const FieldInfo* f = t->findStatic(c.args[1]);
    if (!f) return r.fail(c.args[0] + " has no static field " + c.args[1]);
    // A static field belongs to no component, so its getter is handed a null object.
    r.printValue("getstatic", printable(*f, f->get(nullptr)));
    return true;
  });

  R.addBuiltin(
      "active", words(1, 1),
      [](Runner& r, const Command& c) {
        GameObject* o = r.select(c.args[0]);
        if (!o) return false;
        r.printValue("active", o->activeInHierarchy());
        return true;
      },
      sel0);

  R.addBuiltin(
      "destroy", words(1, 1),
      [](Runner& r, const Command& c) {
        GameObject* o = r.select(c.args[0]);
        if (!o) return false;
        r.engine().destroy(o);
        return true;
      },
      sel0);

  // Input reaches both layers: touch controls and the cross-platform input.
  R.addBuiltin("press", words(1, 1), [](Runner& r, const Command& c) {
    r.engine().input().touch().press(c.args[0]);
    r.engine().input().virtualInput().press(c.args[0]);
    return true;
  });
  R.addBuiltin("release", words(1, 1), [](Runner& r, const Command& c) {
    r.engine().input().touch().release(c.args[0]);
    r.engine().input().virtualInput().release(c.args[0]);
    return true;
  });
  R.addBuiltin(
      "axis", text(2, 2),
      [](Runner& r, const Command& c) {
        float v = 0;
        // The result is not tested because checkFloat has already put the same text through
        // readNumber.
        readNumber(c.args[1], v);
        r.engine().input().touch().setAxis(c.args[0], v);
        r.engine().input().virtualInput().setAxis(c.args[0], v);
        return true;
      },
      arg(1, checkFloat));

  // Points the main camera's free look (ground shooting mode) at an object
  // through the look's own angles, which it eases toward over the next
  // frames; a rotation written to the camera would be blended away.
  R.addBuiltin(
      "aim", words(1, 1),
      [](Runner& r, const Command& c) {
        GameObject* o = r.select(c.args[0]);
        if (!o) return false;
        Camera* cam = Camera::main();
        if (!cam) return r.fail("aim: there is no main camera");
        Component* look = nullptr;
        for (auto& comp : cam->gameObject().components()) {
          const std::string& n = comp->typeName();
          // Matches the end of the type name, 15 characters long, so a prefix such as a namespace
          // does not matter. The loop does not stop at a match, so with several enabled ones the
          // last is used.
          if (comp->enabled() && n.size() >= 15 && n.compare(n.size() - 15, 15, "SmoothMouseLook") == 0)
            look = comp.get();
        }
        if (!look) return r.fail("aim: the main camera's free look is off (ground shooting mode aims)");
        const FieldInfo* rx = look->type()->findField("rotationX");
        const FieldInfo* ry = look->type()->findField("rotationY");
        const FieldInfo* base = look->type()->findField("originalRotation");
        if (!rx || !ry || !base) return r.fail("aim: " + look->typeName() + " has no look angles");
        Quat original = Quat::identity();
        std::string err;
        // The look's angles count from its starting rotation, not from the world axes, so that
        // rotation is read to be taken off the yaw below.
        FieldTraits<Quat>::fromJson(base->get(look), original, r.refs(), err);
        Vec3 d = o->transform().position() - cam->transform().position();
        float flat = std::sqrt(d.x * d.x + d.z * d.z);
        // Only when both the level and the upright distance vanish is there no direction. An
        // object straight above passes: `flat` is 0 and the pitch comes out as 90.
        if (flat < 1e-4f && std::fabs(d.y) < 1e-4f) return r.fail("aim: the object is where the camera is");
        // With x first, atan2 gives 0 degrees along +z and 90 along +x. For an object along +x and
        // a starting yaw of 300 this is 90 - 300 = -210.
        float yaw = std::atan2(d.x, d.z) * mathf::kRad2Deg - original.eulerAngles().y;
        // Brings the yaw within half a turn so that the look takes the short way round: -210 + 180
        // = -30 wraps to 330, and less 180 that is 150, the same direction.
        yaw = mathf::repeat(yaw + 180, 360) - 180;
        // Positive means upward: an object 1 higher at a level distance of 1 gives 45.
        float pitchUp = std::atan2(d.y, flat) * mathf::kRad2Deg;
        if (!rx->set(look, json(yaw), r.refs(), err) || !ry->set(look, json(pitchUp), r.refs(), err))
          return r.fail("aim: " + err);
        r.printValue("aim", ordered_json{{"yaw", yaw}, {"pitch", pitchUp}},
                     ordered_json{{"target", o->path()}});
        return true;
      },
      sel0);

  R.addBuiltin(
      "move", words(4, 4),
      [](Runner& r, const Command& c) {
        GameObject* o = r.select(c.args[0]);
        if (!o) return false;
        Vec3 p;
        readNumber(c.args[1], p.x);
        readNumber(c.args[2], p.y);
        readNumber(c.args[3], p.z);
        Runner::moveObject(*o, p);
        return true;
      },
      checks(sel0, arg(1, checkFloat), arg(2, checkFloat), arg(3, checkFloat)));

  R.addBuiltin(
      "moveto", words(2, 2),
      [](Runner& r, const Command& c) {
        GameObject* o = r.select(c.args[0]);
        // The second selector is tried only if the first found an object, so one null test covers
        // both. The target's position is read once; the moved object does not follow it
        // afterwards.
        GameObject* to = o ? r.select(c.args[1]) : nullptr;
        if (!to) return false;
        Runner::moveObject(*o, to->transform().position());
        return true;
      },
      checks(sel0, arg(1, checkSelector)));

  // As the host layer delivers a call: every component on the object that
  // has the operation taking a text (or nothing) gets it.
  R.addBuiltin(
      "host", text(2, 3),
      [](Runner& r, const Command& c) {
        GameObject* o = r.select(c.args[0]);
        if (!o) return false;
        OpArg a;
        a.type = ArgType::String;
        // The operation's argument refers to this string, so it must stay alive across all the
        // calls in the loop. Without a third word the operations receive empty text.
        std::string text = c.args.size() > 2 ? c.args[2] : std::string();
        a.s = text;
        bool taken = false;
        for (size_t i = 0; i < o->components().size(); ++i) {
          // The component is fetched by index and the size read again at each step, so an
          // operation that adds components does not leave the loop with a stale iterator. Unlike
          // click, delivery goes on after a match and does not ask whether the object is active.
          Component* comp = o->components()[i].get();
          const OpInfo* op = comp->type() ? comp->type()->findOp(c.args[1]) : nullptr;
          if (!op || (op->arg != ArgType::String && op->arg != ArgType::None)) continue;
          op->call(comp, a);
          taken = true;
        }
        if (!taken) return r.fail(o->path() + " has no operation " + c.args[1] + " taking a text");
        return true;
      },
      sel0);

  R.addBuiltin(
      "network", words(1, 1),
      [](Runner& r, const Command& c) {
        r.engine().platform().setNetworkOverride(c.args[0] == "on");
        return true;
      },
      [](const Command& c) {
        return c.args[0] == "on" || c.args[0] == "off" ? std::string() : "network takes on or off";
      });

  R.addBuiltin("prefs", words(1, 1), [](Runner& r, const Command& c) {
    r.printValue("prefs", r.engine().prefs().getInt(c.args[0]), ordered_json{{"key", c.args[0]}});
    return true;
  });
  R.addBuiltin(
      "setprefs", text(2, 2),
      [](Runner& r, const Command& c) {
        int v = 0;
        readNumber(c.args[1], v);
        r.engine().prefs().setInt(c.args[0], v);
        return true;
      },
      [](const Command& c) {
        int v = 0;
        return readNumber(c.args[1], v) ? std::string()
                                        : "\"" + c.args[1] + "\" is no 32-bit whole number";
      });

  R.addBuiltin("file", words(1, 1), [](Runner& r, const Command& c) {
    fs::path p = c.args[0];
    // Relative names are looked up in the game's persistent data folder, not in the working
    // folder; absolute paths are used as given.
    if (p.is_relative()) p = r.engine().platform().persistentDataPath() / p;
    std::error_code ec;
    auto st = fs::status(p, ec);
    bool exists = fs::exists(st);
    // Size stays null for anything but a regular file, so a folder prints exists true with size
    // null. The error codes keep a missing path from throwing.
    json size = nullptr;
    if (fs::is_regular_file(st)) {
      auto n = fs::file_size(p, ec);
      if (!ec) size = static_cast<uint64_t>(n);
    }
    r.printValue("file", ordered_json{{"exists", exists}, {"size", size}});
    return true;
  });

  R.addBuiltin("scene", words(0, 0), [](Runner& r, const Command&) {
    const Scene* s = r.engine().activeScene();
    ordered_json v = nullptr;
    // Without an active scene the value printed is null and the command still succeeds. A scene
    // with a negative build index prints its index as null.
    if (s)
      v = ordered_json{
          {"name", s->name()},
          {"index", s->buildIndex() >= 0 ? ordered_json(s->buildIndex()) : ordered_json(nullptr)}};
    r.printValue("scene", v);
    return true;
  });
  R.addBuiltin("timescale", words(0, 0), [](Runner& r, const Command&) {
    r.printValue("timescale", floatsShort(json(r.engine().time().timeScale())));
    return true;
  });
  R.addBuiltin("platform", words(0, 0), [](Runner& r, const Command&) {
    r.printValue("platform", runtimePlatformName(r.engine().platform().platform()));
    return true;
  });

  // A rewarded video watched to the end.
  R.addBuiltin(
      "ad", words(1, 1),
      [](Runner&, const Command&) {
        // The only accepted word is complete, which the check below enforces, so the handler need
        // not look at its argument.
        AdService::instance().runCompleted();
        return true;
      },
      [](const Command& c) {
        return c.args[0] == "complete" ? std::string() : "ad takes complete";
      });
}

}  // namespace tw::sim
