// Cache file names of bundle addresses, the content list format and the
// percentages the launch buttons show.
#include "game/content/ContentPaths.h"

#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "support/EngineFixture.h"

namespace tw::game {
namespace {

// Checks the text rules of the content code by table: three ways to turn a bundle address into a
// cache file name, the joining of such a name to the cache folder, the parsing of list lines,
// rounding to a percentage and the shortening of scene paths. One address runs through the naming
// rules in a single row, so a difference between them shows side by side. Where input is refused,
// a fresh log capture for each case counts the lines it caused.
struct NameCase {
  const char* url;
  const char* loader;
  const char* library;
  const char* launchCut;  // launch button with isDropBox
};

TEST(CacheFileNames, EachRuleOverAddressesWithAndWithoutQueries) {
  const NameCase cases[] = {
      {"https://cdn.example/b/Qenmara.bundle", "Qenmara", "Qenmara.bundle", "Qenmara"},
      {"https://cdn.example/b/Qenmara", "Qenmara", "Qenmara", "Qenmara"},
      // An extension followed by a query: the loader drops both.
      {"https://cdn.example/b/Qenmara.bundle?dl=1", "Qenmara", "Qenmara.bundle", "Qenmara"},
      // A query holding a "." keeps its text up to the last ".".
      {"https://cdn.example/b/Qen.bundle?v=1.2", "Qen.bundle?v=1", "Qen.bundle", "Qen"},
      // A query holding a "/": without the cut the name comes from the query.
      {"https://cdn.example/s/abc?path=x/Zyr.pak", "Zyr", "abc", "abc"},
      {"https://www.dropbox.example/s/k3/Zyrvane.bundle?dl=0", "Zyrvane", "Zyrvane.bundle",
       "Zyrvane"},
      {"Zyrvane.bundle", "Zyrvane", "Zyrvane.bundle", "Zyrvane"},
      {"https://cdn.example/b/", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(loaderFileName(c.url), c.loader);
    EXPECT_EQ(libraryFileName(c.url), c.library);
    EXPECT_EQ(launchFileName(c.url, true), c.launchCut);
    // Without the flag the launch rule has no column of its own: it must give the loader's name
    // for the same address.
    EXPECT_EQ(launchFileName(c.url, false), c.loader);
  }
}

TEST(CacheFileNames, DropBoxFlagMattersOnlyWhenTheQueryHoldsASlashOrADot) {
  // With and without the flag the same file when the query is plain.
  EXPECT_EQ(launchFileName("https://h/x/Game.bundle?dl=0", true),
            launchFileName("https://h/x/Game.bundle?dl=0", false));
  // With the flag the query goes first and Game is left; without it the name starts after the last
  // slash, inside the query, and is b.
  EXPECT_NE(launchFileName("https://h/x/Game.bundle?p=a/b", true),
            launchFileName("https://h/x/Game.bundle?p=a/b", false));
  // The last dot lies in the query here: uncut, the name is Game.bundle?v=1; cut, it is Game.
  EXPECT_NE(launchFileName("https://h/x/Game.bundle?v=1.0", true),
            launchFileName("https://h/x/Game.bundle?v=1.0", false));
}

TEST(CacheFilePath, RefusesNamesThatAreNotPlainFilesInTheFolder) {
  std::string dir = test::makeTempDir();
  // The length 3 keeps the zero byte inside the last name; built from the literal alone, the
  // string would end at x, a plain name.
  for (std::string name : {std::string(""), std::string("."), std::string(".."),
                           std::string("a\\b"), std::string("a\nb"), std::string("x\0y", 3)}) {
    LogCapture log;
    EXPECT_TRUE(cacheFilePath(dir, name, "test").empty()) << name;
    ASSERT_EQ(log.lines().size(), 1u) << name;
    EXPECT_EQ(log.lines()[0].level, LogLevel::Error);
  }
  EXPECT_EQ(cacheFilePath(dir, "Qenmara", "test"), std::filesystem::path(dir) / "Qenmara");
}

TEST(ContentList, LinesMarkersAndLineEnds) {
  struct Case {
    const char* text;
    std::vector<ContentListEntry> want;
  };
  const Case cases[] = {
      {"", {}},
      {"\n\n", {}},
      {"One<url>http://h/a.bundle\nTwo<url>https://h/b.bundle",
       {{"One", "http://h/a.bundle"}, {"Two", "https://h/b.bundle"}}},
      // A list saved with CR LF works like one with line feeds.
      {"One<url>http://h/a.bundle\r\nTwo<url>http://h/b.bundle\r\n\r\n",
       {{"One", "http://h/a.bundle"}, {"Two", "http://h/b.bundle"}}},
      // Anything after a second marker is ignored.
      {"One<url>http://h/a.bundle<url>junk<url>more", {{"One", "http://h/a.bundle"}}},
      {"<url>http://h/a.bundle", {{"", "http://h/a.bundle"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto got = parseContentList(c.text);
    ASSERT_EQ(got.size(), c.want.size());
    for (size_t k = 0; k < got.size(); ++k) {
      EXPECT_EQ(got[k].name, c.want[k].name);
      EXPECT_EQ(got[k].url, c.want[k].url);
    }
  }
}

TEST(ContentList, BadLinesAreSkippedWithOneLineEach) {
  struct Case {
    const char* line;
    LogLevel level;
  };
  const Case cases[] = {
      {"no marker here", LogLevel::Warning},
      {"Local<url>file:///etc/passwd", LogLevel::Error},
      {"Ftp<url>ftp://h/a.bundle", LogLevel::Error},
      {"Hostless<url>http:///a.bundle", LogLevel::Error},
      {"Spaced<url>http://h/a b.bundle", LogLevel::Error},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    LogCapture log;
    // The good line ahead of the bad one shows that a refused line costs only itself, not the
    // list.
    std::string text = std::string("Good<url>http://h/g.bundle\n") + c.line + "\n";
    auto got = parseContentList(text);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].name, "Good");
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].level, c.level);
  }
}

TEST(Percentages, HalvesGoToTheEvenWholeNumber) {
  // Eighths are exact in binary, so 0.125 gives a true tie at 12.5 and goes down to 12, while
  // 0.375 gives 37.5 and goes up to 38. 0.994 is no tie and rounds to 99.
  const std::pair<double, const char*> cases[] = {
      {0.125, "12%"}, {0.375, "38%"}, {0.625, "62%"}, {0.875, "88%"},
      {0.0, "0%"},    {1.0, "100%"},  {0.994, "99%"},
  };
  for (auto [p, want] : cases) EXPECT_EQ(percentText(percentOf(p)), want) << p;
  EXPECT_EQ(percentOf(0.125f), 12);
  EXPECT_EQ(percentOf(0.375f), 38);
}

TEST(SceneButtons, ShowOnlyTheFileNameWithoutExtension) {
  EXPECT_EQ(sceneNameOfPath("scenes/QEN_MainMenu.json"), "QEN_MainMenu");
  // Only the last extension goes, so a dot inside the scene's name survives.
  EXPECT_EQ(sceneNameOfPath("a/b/c.d.json"), "c.d");
  EXPECT_EQ(sceneNameOfPath("Plain"), "Plain");
}

}  // namespace
}  // namespace tw::game
