#include "engine/runtime/Engine.h"
#include "engine/platform/HostLayer.h"

namespace tw {
namespace {

class RecordingObject : public HostObject {
 public:
  void invoke(std::string_view text) override {
    if (Engine::exists() && Engine::current().hasObservers())
      Engine::current().emit("host", json{{"text", std::string(text)}});
  }
};

class RecordingHost : public HostBackend {
 public:
  std::string name() const override { return "recording"; }
  std::unique_ptr<HostObject> create(std::string_view) override {
    return std::make_unique<RecordingObject>();
  }
};

}  // namespace

std::unique_ptr<HostBackend> makeRecordingHost() { return std::make_unique<RecordingHost>(); }

}  // namespace tw
