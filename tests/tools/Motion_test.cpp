// The clip binding check (tools/content/motion.py, which the scene generator
// runs on everything it makes before it writes a file) refuses content whose
// clip tracks move nothing: a track whose path names no part, or a path that
// two parts of one name make ambiguous, stops with the object and the path,
// for controllers and single clips alike.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/EngineFixture.h"

namespace tw {
namespace {
namespace fs = std::filesystem;

const fs::path kAssets = TWINFORM_ASSETS_DIR;

struct CheckRun {
  int code = -1;
  std::string out;
};

CheckRun check(const std::string& dir) {
  const fs::path script = kAssets / ".." / "tools" / "content" / "motion.py";
  const std::string cmd = "python3 '" + script.string() + "' check '" + dir + "' 2>&1";
  CheckRun r;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, p)) r.out.append(buf, n);
    int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return r;
}

void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << text;
}

TEST(MotionCheck, TheGeneratorStopsOnATrackThatMovesNothing) {
  // A template with an arm (and, for the ambiguous case, two legs of one name) moved by a
  // controller's clip and by a single clip.
  struct Case {
    const char* what;
    const char* controllerPath;
    const char* clipPath;
    bool ok;
    const char* message;
  };
  const Case cases[] = {
      {"both bind", "Body/Arm", "Body", true, ""},
      {"a missing part", "Body/Hand", "Body", false,
       "templates/Thing/Thing: Animator Walker: no object at path \"Body/Hand\""},
      {"two parts of one name", "Body/Leg", "Body", false,
       "two children named \"Leg\" under \"Body\""},
      {"a single clip's track", "Body/Arm", "Tail", false,
       "Animation Wave: no object at path \"Tail\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path dir = test::makeTempDir();
    write(dir / "assets.json", R"({"AnimatorController": {"Walker": "animation/Walker.json"},
                                   "AnimationClip": {"Wave": "animation/Wave.json"}})");
    write(dir / "animation" / "Walker.json",
          std::string(R"({"defaultState": "Go", "states": [{"name": "Go", "clip": "Go"}],
             "clips": {"Go": {"length": 1, "loop": true, "tracks": [
               {"path": ")") +
              c.controllerPath +
              R"(", "property": "rotation", "keys": [[0, [0, 0, 0]], [1, [30, 0, 0]]]}]}}})");
    write(dir / "animation" / "Wave.json",
          std::string(R"({"length": 1, "tracks": [{"path": ")") + c.clipPath +
              R"(", "property": "scale", "keys": [[0, [1, 1, 1]]]}]})");
    write(dir / "templates" / "Thing.json", R"({"object": {"name": "Thing", "components": [
        {"type": "Animator", "fields": {"controller": {"asset": "Walker"}}},
        {"type": "Animation", "fields": {"clip": {"asset": "Wave"}}}],
      "children": [{"name": "Body", "children": [{"name": "Arm"}, {"name": "Leg"},
                                                     {"name": "Leg"}]}]}})");
    write(dir / "scenes" / "Level.json", R"({"objects": [{"template": "Thing"}]})");
    CheckRun r = check(dir.string());
    EXPECT_EQ(r.code == 0, c.ok) << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
}

}  // namespace
}  // namespace tw
