#include "engine/platform/HostLayer.h"

#include "engine/core/InputRecord.h"
#include "engine/core/Log.h"
#include "engine/runtime/Engine.h"

namespace tw {
namespace {
// A function-local static is built on first use, so a backend can be set even during static
// initialisation.
std::unique_ptr<HostBackend>& slot() {
  static std::unique_ptr<HostBackend> b;
  return b;
}
}  // namespace

HostBackend* HostLayer::backend() {
  return slot().get();
}

void HostLayer::setBackend(std::unique_ptr<HostBackend> backend) {
  slot() = std::move(backend);
}

std::unique_ptr<HostObject> HostLayer::create(std::string_view className) {
  return slot() ? slot()->create(className) : nullptr;
}

bool HostLayer::deliver(std::string_view object, std::string_view operation,
                        std::string_view text) {
  if (!Engine::exists()) return false;
  GameObject* target = Engine::current().findByName(object);
  if (!target) {
    Log::error("host call " + std::string(operation) + ": no live object named " +
               std::string(object));
    return false;
  }
  bool taken = false;
  OpArg arg;
  arg.type = ArgType::String;
  arg.s = text;
  // Index loop: the operation may add components.
  for (size_t i = 0; i < target->components().size(); ++i) {
    Component* c = target->components()[i].get();
    const OpInfo* op = c->type() ? c->type()->findOp(operation) : nullptr;
    if (!op) continue;
    if (op->arg != ArgType::String && op->arg != ArgType::None) continue;
    op->call(c, arg);
    taken = true;
  }
  if (!taken) {
    Log::error("host call " + std::string(operation) + ": " + std::string(object) +
               " has no operation of that name taking a text");
  }
  return taken;
}

bool HostLayer::post(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  size_t a = line.find(' ');
  if (a == 0 || a == std::string_view::npos) return false;
  size_t b = line.find(' ', a + 1);
  std::string object(line.substr(0, a));
  std::string op(b == std::string_view::npos ? line.substr(a + 1) : line.substr(a + 1, b - a - 1));
  std::string text(b == std::string_view::npos ? std::string_view{} : line.substr(b + 1));
  if (op.empty()) return false;
  if (!Engine::exists()) return false;
  Engine::current().post([object, op, text] {
    if (InputRecord* r = InputRecord::active()) r->hostCall(object, op, text);
    deliver(object, op, text);
  });
  return true;
}

}  // namespace tw
