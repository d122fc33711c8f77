// Files read from outside (the key map, settings, the program cache, content
// folders, cached bundles) when something other than a small regular file
// stands under the name: every reader refuses it at once, with at most one
// line, and never blocks or pours a device into memory.
#include "engine/core/BoundedFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "engine/content/BundleFormat.h"
#include "engine/core/AppSettings.h"
#include "engine/platform/ControlMap.h"
#include "engine/render/ProgramBinaryCache.h"
#include "engine/scene/ContentSource.h"
#include "game/content/DLC.h"
#include "support/EngineFixture.h"
#include "support/SpecialFiles.h"

namespace tw {
namespace {
namespace fs = std::filesystem;

TEST(BoundedFile, ReadsASmallRegularFileAndRefusesTheRestWithTheReason) {
  const fs::path dir = test::makeTempDir();
  std::ofstream(dir / "good.json", std::ios::binary) << "{\"a\": 1}";
  BoundedFileError e;
  EXPECT_EQ(readBoundedFile(dir / "good.json", 100, e), "{\"a\": 1}");
  EXPECT_FALSE(readBoundedFile(dir / "good.json", 7, e));
  EXPECT_NE(e.why.find("8 bytes, more than the 7"), std::string::npos) << e.why;
  EXPECT_FALSE(readBoundedFile(dir / "none.json", 100, e));
  EXPECT_TRUE(e.missing);
  for (const auto& c : test::specialFiles()) {
    SCOPED_TRACE(c.what);
    makeSpecialFile(dir / "x", c.kind);
    EXPECT_FALSE(readBoundedFile(dir / "x", 1 << 20, e));
    EXPECT_FALSE(e.missing);
    EXPECT_NE(e.why.find(c.kind == test::SpecialFile::SparseGiant ? "more than" : "not a regular"),
              std::string::npos)
        << e.why;
  }
}

// One row per reader: what it is given, and whether it took the file.
struct Reader {
  const char* what;
  const char* fileName;
  std::function<bool(const fs::path&)> reads;  // true when it took the file
  int maxLines;                                // lines it may log about a refused file
};

TEST(BoundedFile, EveryReaderOfOutsideFilesRefusesSpecialFilesAtOnce) {
  Log::setStderr(false);
  const Reader readers[] = {
      {"the key map", "controls.json",
       [](const fs::path& p) { return ControlMap().loadFile(p.string()); }, 1},
      {"a settings file", "settings.json",
       [](const fs::path& p) { return AppSettings().loadFile(p); }, 1},
      {"the program cache", "programs/ui.bin",
       [](const fs::path& p) {
         return ProgramBinaryCache(p.parent_path(), "driver").load("ui", "sources").has_value();
       },
       1},
      {"a content folder's sprite", "content/sprites/fire.png",
       [](const fs::path& p) {
         return FolderSource(p.parent_path().parent_path())
             .readFile("sprites/fire.png")
             .has_value();
       },
       0},
      {"a cached bundle", "DLC/Qenmara",
       [](const fs::path& p) {
         std::string err;
         return BundleImage::readFile(p, err).has_value();
       },
       0},
  };
  for (const Reader& r : readers) {
    for (const auto& c : test::specialFiles()) {
      SCOPED_TRACE(std::string(r.what) + ", " + c.what);
      const fs::path file = fs::path(test::makeTempDir()) / r.fileName;
      makeSpecialFile(file, c.kind);
      LogCapture log;
      auto start = std::chrono::steady_clock::now();
      EXPECT_FALSE(r.reads(file));
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
      EXPECT_LE(static_cast<int>(log.lines().size()), r.maxLines);
      for (const auto& l : log.lines())
        EXPECT_NE(l.text.find(file.string()), std::string::npos) << l.text;
    }
  }
  Log::setStderr(true);
}

}  // namespace
}  // namespace tw
