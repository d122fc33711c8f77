// Cache file names and list addresses that come from a downloaded list.
#include "engine/net/SafeNames.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "game/content/DLC.h"
#include "support/EngineFixture.h"

namespace tw {
namespace {
namespace fs = std::filesystem;

// Runs tables of accepted and refused input through the three checks on a downloaded list: plain
// file names, paths built inside a cache folder, and web addresses. The name and path tables also
// check the reason given, which must be present on refusal and empty on success. The path tests
// need a real folder, because links on disk decide some of the answers.
TEST(SafeCacheName, RefusesAnythingButAPlainFileName) {
  // 255 characters is the longest name accepted and 256 is refused. The name with a NUL is built
  // with its length of 3, since a plain literal would end at the NUL and leave just "a".
  struct Case {
    std::string name;
    bool ok;
  } cases[] = {
      {"Qenmara.bundle", true},
      {"qenmara", true},
      {".hidden", true},
      {"a..b", true},
      {"name with spaces.bundle", true},
      {std::string(255, 'x'), true},
      {"", false},
      {".", false},
      {"..", false},
      {"a/b", false},
      {"/etc", false},
      {"../up", false},
      {"a\\b", false},
      {"..\\..\\x", false},
      {std::string("a\0b", 3), false},
      {"line\nbreak", false},
      {"carriage\r", false},
      {"tab\tname", false},
      {"del\x7f", false},
      {std::string(256, 'x'), false},
  };
  for (auto& c : cases) {
    std::string why;
    EXPECT_EQ(isSafeCacheName(c.name, &why), c.ok) << "\"" << c.name << "\"";
    EXPECT_EQ(why.empty(), c.ok) << "\"" << c.name << "\": " << why;
  }
}

class SafeCachePathTest : public ::testing::Test {
 protected:
  SafeCachePathTest() : root_(test::makeTempDir()), cache_(fs::path(root_) / "DLC") {
    fs::create_directories(cache_);
  }
  ~SafeCachePathTest() override { fs::remove_all(root_); }
  // Declared before cache_, which is initialised from it; members are initialised in declaration
  // order.
  std::string root_;
  fs::path cache_;
};

TEST_F(SafeCachePathTest, GivesAPathInsideTheFolderOrRefusesWithOneReason) {
  // Neither link's target exists, so the check has to judge where a dangling link leads.
  fs::create_symlink(fs::path(root_) / "elsewhere", cache_ / "escape.bundle");
  fs::create_symlink(cache_ / "real.bundle", cache_ / "inside.bundle");
  struct Case {
    std::string name;
    bool ok;
  } cases[] = {
      {"Zyrvane.bundle", true},        {"inside.bundle", true},  // a link that stays in the folder
      {"escape.bundle", false},        {"..", false},
      {"../Zyrvane.bundle", false},    {"", false},
      {std::string("x\0y", 3), false},
  };
  for (auto& c : cases) {
    std::string err;
    fs::path p = safeCachePath(cache_, c.name, &err);
    if (c.ok) {
      // An accepted link comes back under its own name, not its target's.
      EXPECT_EQ(p, cache_ / c.name) << c.name;
      EXPECT_EQ(err, "");
    } else {
      EXPECT_TRUE(p.empty()) << c.name;
      EXPECT_NE(err.find("refused"), std::string::npos) << c.name << ": " << err;
      EXPECT_EQ(err.find('\0'), std::string::npos) << "the reason is printable";
      EXPECT_EQ(err.find('\n'), std::string::npos);
    }
  }
}

TEST(ListAddress, OnlyWebAddressesWithAHost) {
  struct Case {
    std::string url;
    bool ok;
  } cases[] = {
      {"http://127.0.0.1:8765/Qenmara.bundle", true},
      {"https://cdn.example.com/b/Zyrvane.bundle?dl=1", true},
      {"HTTPS://EXAMPLE.COM/x", true},
      {"http://user@host/x", true},
      {"file:///etc/passwd", false},
      {"FILE://localhost/x", false},
      {"ftp://example.com/x", false},
      {"javascript:alert(1)", false},
      {"//example.com/x", false},
      {"example.com/x", false},
      {"http:///nohost", false},
      {"http://", false},
      {"http://?q", false},
      {"http://:80/x", false},
      {"http://example.com/x\r", false},
      {"http://example.com/a b", false},
      {"http://example.com/\\..\\x", false},
      {"", false},
  };
  for (auto& c : cases) EXPECT_EQ(isAllowedListAddress(c.url), c.ok) << c.url;
}

}  // namespace
}  // namespace tw
