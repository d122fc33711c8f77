// The generated content: every committed file of the app shell's folder
// (assets/content), of the games' folder (assets/games) and of the look
// check (tests/data/look) is exactly what the scene generator
// (tools/content/make_game_scenes.py) writes, and it writes nothing that is
// not committed, so nobody edits a generated file by hand, forgets to run
// the generator or leaves a file it no longer makes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "support/EngineFixture.h"

namespace tw {
namespace {
namespace fs = std::filesystem;

const fs::path kAssets = TWINFORM_ASSETS_DIR;

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::set<std::string> filesUnder(const fs::path& dir) {
  std::set<std::string> out;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file()) out.insert(it->path().lexically_relative(dir).generic_string());
  return out;
}

TEST(Generated, TheCommittedContentIsWhatTheGeneratorWrites) {
  const std::string out = test::makeTempDir();
  ASSERT_FALSE(out.empty());
  const fs::path script = kAssets / ".." / "tools" / "content" / "make_game_scenes.py";
  const std::string cmd = "python3 '" + script.string() + "' --out '" + out + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;

  struct Folder {
    const char* made;  // under the generator's output folder
    fs::path committed;
  };
  for (const Folder& f :
       {Folder{"content", kAssets / "content"}, Folder{"games", kAssets / "games"},
        Folder{"look", kAssets / ".." / "tests" / "data" / "look"}}) {
    SCOPED_TRACE(f.committed.string());
    const std::set<std::string> made = filesUnder(fs::path(out) / f.made);
    const std::set<std::string> have = filesUnder(f.committed);
    ASSERT_FALSE(made.empty());
    for (const std::string& name : have)
      EXPECT_TRUE(made.count(name)) << name << ": committed, but the generator does not write it";
    for (const std::string& name : made) {
      SCOPED_TRACE(name);
      ASSERT_TRUE(have.count(name)) << "the generator writes it, but it is not committed";
      EXPECT_TRUE(readFile(f.committed / name) == readFile(fs::path(out) / f.made / name))
          << "differs from the generator's output: run python3 tools/content/make_game_scenes.py";
    }
  }
}

}  // namespace
}  // namespace tw
