// The host's lines ("OBJECT OPERATION TEXT") on arbitrary text, delivered to
// a scene with the game's sender and receiver: whatever a host writes, each
// line is taken or refused with a log line, and never crashes the game.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "engine/core/Log.h"
#include "engine/platform/HostLayer.h"
#include "engine/runtime/Engine.h"
#include "engine/scene/ContentSource.h"
#include "engine/scene/Scene.h"
#include "game/host/ReciveAndroidMsgUtil.h"
#include "game/host/SendMsgAndroidUtil.h"

namespace {
namespace fs = std::filesystem;

constexpr const char* kScene = R"({"objects": [
  {"name": "Sender", "components": [{"type": "SendMsgAndroidUtil"}]},
  {"name": "AndroidReceiver", "components": [{"type": "ReciveAndroidMsgUtil"}]}]})";

tw::Engine& engine() {
  static tw::Engine* e = [] {
    tw::Log::setStderr(false);
    fs::path dir = fs::temp_directory_path() / ("twinform-fuzz-host-" + std::to_string(getpid()));
    fs::create_directories(dir / "scenes");
    std::ofstream(dir / "scenes" / "Host.json") << kScene;
    auto* made = new tw::Engine;
    tw::registerComponent<tw::game::SendMsgAndroidUtil>("SendMsgAndroidUtil");
    tw::registerComponent<tw::game::ReciveAndroidMsgUtil>("ReciveAndroidMsgUtil");
    tw::HostLayer::setBackend(tw::makeRecordingHost());
    made->setMainContent(std::make_unique<tw::FolderSource>(dir));
    return made;
  }();
  return *e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tw::Engine& e = engine();
  static double now = 0;
  // A call may have opened another scene; each input starts in this one.
  if (!e.activeScene() || e.activeScene()->name() != "Host") e.loadSceneNow("Host");
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    tw::HostLayer::post(text.substr(start, end - start));
    start = end + 1;
  }
  // The calls are delivered on the main thread, in the next frame's input.
  e.runFrame(now, 0.02);
  now += 0.02;
  tw::Log::drainQueued();
  return 0;
}
