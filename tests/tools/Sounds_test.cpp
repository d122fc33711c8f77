// The games' sounds: the committed files are exactly what the sound
// generator (tools/sound/make_sounds.py) makes, so nobody edits one by hand
// or forgets to run it; and every sound a scene or template names is there
// and decodes.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "engine/audio/AudioClip.h"
#include "engine/runtime/Engine.h"
#include "support/GameFixture.h"

namespace tw {
namespace {
namespace fs = std::filesystem;

const fs::path kAssets = TWINFORM_ASSETS_DIR;

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::set<std::string> wavNames(const fs::path& dir) {
  std::set<std::string> out;
  for (auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".wav") out.insert(e.path().filename().string());
  return out;
}

TEST(Sounds, TheCommittedFilesAreWhatTheGeneratorMakes) {
  const std::string out = test::makeTempDir();
  ASSERT_FALSE(out.empty());
  const fs::path script = kAssets / ".." / "tools" / "sound" / "make_sounds.py";
  const std::string cmd = "python3 '" + script.string() + "' --out '" + out + "' 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;

  const std::set<std::string> made = wavNames(out);
  ASSERT_FALSE(made.empty());
  struct Folder {
    fs::path dir;
    bool everySound;  // holds every sound, or only some of them
  };
  for (const Folder& f : {Folder{kAssets / "games" / "sounds", true},
                          Folder{kAssets / "content" / "sounds", false}}) {
    SCOPED_TRACE(f.dir.string());
    const std::set<std::string> have = wavNames(f.dir);
    if (f.everySound) {
      EXPECT_EQ(have, made);
    }
    for (const std::string& name : have) {
      SCOPED_TRACE(name);
      ASSERT_TRUE(made.count(name)) << "a sound the generator does not make";
      std::string committed = readFile(f.dir / name);
      EXPECT_TRUE(committed == readFile(fs::path(out) / name))
          << "differs from the generator's output: run python3 tools/content/make_game_scenes.py";
      std::string err;
      auto clip = AudioClip::decode(name, committed, err);
      ASSERT_TRUE(clip) << err;
      EXPECT_EQ(clip->channels(), 1);
      EXPECT_GT(clip->length(), 0.02);
    }
  }
}

class SceneSounds : public test::GameFixture {};

// Scenes and templates resolve their clips when they load; a clip name that
// is missing or a file that does not decode is a load warning or error.
TEST_F(SceneSounds, EveryClipTheContentNamesLoads) {
  auto soundTrouble = [&](const std::string& what) {
    for (auto& l : log_.lines())
      if (l.level != LogLevel::Info && l.text.find("AudioClip") != std::string::npos)
        ADD_FAILURE() << what << ": " << l.text;
    log_.clear();
  };
  for (const char* folder : {"content", "games"}) {
    for (auto& e : fs::directory_iterator(kAssets / folder / "scenes")) {
      const std::string name = e.path().stem().string();
      engine_->loadSceneNow(name);
      soundTrouble(name);
    }
  }
  const fs::path templates = kAssets / "games" / "templates";
  for (auto& e : fs::directory_iterator(templates)) {
    const std::string name = e.path().stem().string();
    std::string err;
    EXPECT_TRUE(engine_->templateByName(name, &err)) << name << ": " << err;
    soundTrouble(name);
  }
}

}  // namespace
}  // namespace tw
