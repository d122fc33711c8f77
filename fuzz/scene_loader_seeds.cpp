// fuzz_scene_loader_seeds DIR: writes scenes with templates (parts split at
// NUL bytes) into DIR, the starting corpus of the scene loader's fuzz target.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

int main(int argc, char** argv) {
  // The folder is the one required argument; without it nothing is created.
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_scene_loader_seeds DIR\n");
    return 2;
  }
  std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  using namespace std::string_literals;
  // The content is a std::string, not a C string, because the templates seed has NUL bytes inside
  // it. That seed has three parts: the scene, then T0, then T1. The s suffix on its first part
  // makes each + a string concatenation; on a bare literal, + '\0' would be pointer arithmetic and
  // add no byte. Followed through, Copy is made from T0 and brings two T1 children, while Holder
  // takes one T1 directly, so both nested and repeated template use are covered.
  const std::pair<const char*, std::string> seeds[] = {
      {"plain", R"({"objects": [{"name": "A", "tag": "Player", "layer": 9, "active": true,
          "position": [1, 2, 3], "rotation": [0, 90, 0], "scale": [1, 1, 1],
          "children": [{"name": "B", "id": "b"}]}]})"},
      {"components", R"({"objects": [
          {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
            {"name": "Bar", "id": "bar", "components": [{"type": "Image", "fields": {"fillAmount": 0.5}}]},
            {"name": "Label", "components": [{"type": "Text", "fields": {"text": "hi"}}]},
            {"name": "Go", "components": [{"type": "Button"}]},
            {"name": "Volume", "components": [{"type": "Slider", "fields": {"value": 3}}]}]},
          {"name": "Box", "components": [{"type": "BoxCollider"}, {"type": "Rigidbody", "fields": {"mass": 2}}]},
          {"name": "Ball", "components": [{"type": "SphereCollider", "fields": {"isTrigger": true}}]},
          {"name": "Noise", "components": [{"type": "AudioSource"}]}]})"},
      {"templates",
       R"({"objects": [{"template": "T0", "name": "Copy"}, {"name": "Holder",
          "components": [{"type": "Image"}], "children": [{"template": "T1"}]}]})"s +
           '\0' +
           R"({"object": {"name": "T0", "children": [{"template": "T1"}, {"template": "T1"}]}})" +
           '\0' + R"({"object": {"name": "T1", "id": "t", "components": [{"type": "Text"}]}})"},
      {"references", R"({"objects": [{"name": "A", "id": 1, "components": [{"type": "Button",
          "fields": {"targetGraphic": {"ref": "img"}}}]}, {"name": "I", "id": "img",
          "components": [{"type": "Image"}]}]})"},
      {"survivor", R"({"objects": [{"name": "Keep", "dontDestroyOnLoad": true, "_note": "x"}]})"},
  };
  for (const auto& [name, text] : seeds) {
    // Binary mode, since the bytes must reach the file unchanged for the split at NUL to find the
    // same parts.
    std::ofstream out(dir / name, std::ios::binary);
    // Writing a std::string puts out size() characters, so the text after a NUL is kept.
    out << text;
    if (!out) {
      std::fprintf(stderr, "fuzz_scene_loader_seeds: cannot write %s\n", (dir / name).c_str());
      return 1;
    }
  }
  return 0;
}
