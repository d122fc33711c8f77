// The scene and template loader on arbitrary content, read through the
// content source a downloaded bundle uses. The input is split at NUL bytes:
// the first part is the scene, the others templates T0, T1, ... A file the
// bundle reader refuses counts as a damaged bundle; every other one must
// load or be refused with a log line, and never crash, overflow the stack or
// exhaust the memory.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/BundleFormat.h"
#include "engine/content/BundleSource.h"
#include "engine/core/AppSettings.h"
#include "engine/core/Log.h"
#include "engine/runtime/Engine.h"

namespace {

std::shared_ptr<tw::BundleSource> sourceOf(
    const std::vector<std::pair<std::string, std::string>>& files) {
  tw::BundleWriter w;
  for (auto& [name, bytes] : files)
    if (!w.add(name, bytes)) return nullptr;
  std::string err;
  auto image = tw::BundleImage::parse(w.build(), err);
  if (!image) return nullptr;
  return std::make_shared<tw::BundleSource>("fuzz.bundle", std::move(*image));
}

tw::Engine& engine() {
  static tw::Engine* e = [] {
    tw::Log::setStderr(false);
    auto* made = new tw::Engine;
    // Small enough that each input stays quick; the bound itself is what runs.
    made->settings().set("scene.maxObjects", "2000");
    made->addContentSource(sourceOf({{"scenes/FuzzEmpty.json", R"({"objects": []})"}}));
    return made;
  }();
  return *e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tw::Engine& e = engine();
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::pair<std::string, std::string>> files;
  for (size_t start = 0, n = 0; start <= input.size(); ++n) {
    size_t end = input.find('\0', start);
    if (end == std::string_view::npos) end = input.size();
    std::string name =
        n == 0 ? "scenes/Fuzz.json" : "templates/T" + std::to_string(n - 1) + ".json";
    files.emplace_back(name, std::string(input.substr(start, end - start)));
    start = end + 1;
  }
  auto source = sourceOf(files);
  if (!source) return 0;
  e.addContentSource(source);
  static double now = 0;
  if (e.loadSceneNow("Fuzz")) {
    // Its objects' first frame: created, enabled, first-frame and frame hooks.
    e.runFrame(now, 0.02);
    now += 0.02;
  }
  e.loadSceneNow("FuzzEmpty");
  e.runFrame(now, 0.02);
  now += 0.02;
  e.removeContentSource(source.get());
  tw::Log::drainQueued();
  return 0;
}
