// twinform-scene-dump [--assets DIR] [SCENE]...
// Loads each scene (every scene of the app's content folder and of the
// games' folder when none is named) as the app does, before its first frame,
// and prints every object as it stands once loaded: its path, tag, layer,
// activity and transform, then each component's declared fields. Two
// versions of the content that load alike print the same text, so
//   twinform-scene-dump > before.txt; (change); twinform-scene-dump | diff before.txt -
// shows whatever a change of the scene files or of the loader moved.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/scene/ContentSource.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "game/core/GameTypes.h"

namespace {
namespace fs = std::filesystem;

std::vector<std::string> scenesIn(const fs::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto& e : fs::directory_iterator(dir / "scenes", ec))
    if (e.path().extension() == ".json") out.push_back(e.path().stem().string());
  std::sort(out.begin(), out.end());
  return out;
}

std::string number(float v) {
  if (v == 0) v = 0;  // -0 and 0 load alike
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", static_cast<double>(v));
  return buf;
}

std::string vec(std::initializer_list<float> vs) {
  std::string s = "[";
  for (float v : vs) s += (s.size() > 1 ? "," : "") + number(v);
  return s + "]";
}

void fieldsOf(const tw::TypeInfo* type, const tw::Component* c, std::string& out) {
  if (!type) return;
  fieldsOf(type->base, c, out);
  for (const tw::FieldInfo& f : type->fields) {
    if (f.isStatic || !f.get) continue;
    out += " " + f.name + "=" +
           f.get(c).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
}

void dumpObject(const tw::GameObject& o, const std::string& path) {
  const tw::Transform& t = o.transform();
  tw::Vec3 p = t.localPosition(), s = t.localScale();
  tw::Quat q = t.localRotation();
  std::printf("%s tag=%s layer=%d active=%d p=%s r=%s s=%s\n", path.c_str(), o.tag().c_str(),
              o.layer(), o.activeSelf() ? 1 : 0, vec({p.x, p.y, p.z}).c_str(),
              vec({q.x, q.y, q.z, q.w}).c_str(), vec({s.x, s.y, s.z}).c_str());
  for (const auto& c : o.components()) {
    std::string line = "  " + c->typeName();
    fieldsOf(c->type(), c.get(), line);
    std::printf("%s\n", line.c_str());
  }
  const auto& kids = t.children();
  for (size_t i = 0; i < kids.size(); ++i)
    dumpObject(kids[i]->gameObject(),
               path + "/" + std::to_string(i) + ":" + kids[i]->gameObject().name());
}

}  // namespace

int main(int argc, char** argv) {
  fs::path assets = TWINFORM_ASSETS_DIR;
  std::vector<std::string> scenes;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--assets" && i + 1 < argc) {
      assets = argv[++i];
    } else if (a.starts_with("--")) {
      std::fprintf(stderr, "usage: twinform-scene-dump [--assets DIR] [SCENE]...\n");
      return 2;
    } else {
      scenes.push_back(a);
    }
  }
  if (scenes.empty()) {
    for (const char* folder : {"content", "games"})
      for (auto& n : scenesIn(assets / folder)) scenes.push_back(n);
  }
  int failed = 0;
  for (const std::string& name : scenes) {
    tw::Engine engine;
    tw::registerGameTypes();
    engine.setMainContent(std::make_unique<tw::FolderSource>(assets / "content"));
    engine.addContentSource(std::make_shared<tw::FolderSource>(assets / "games"));
    std::printf("scene %s\n", name.c_str());
    if (!engine.loadSceneNow(name)) {
      std::printf("  (does not load)\n");
      ++failed;
      continue;
    }
    for (const auto& scene : engine.scenes()) {
      const auto& roots = scene->roots();
      for (size_t i = 0; i < roots.size(); ++i)
        dumpObject(*roots[i], std::to_string(i) + ":" + roots[i]->name());
    }
  }
  return failed ? 1 : 0;
}
