#include "engine/core/AppSettings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>

#include "engine/core/Log.h"

namespace tw {
namespace {

namespace fs = std::filesystem;

class AppSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id and the test name keep tests that run at the same time out of each other's
    // files.
    dir_ = fs::path(::testing::TempDir()) /
           ("tw_appsettings_" + std::to_string(getpid()) + "_" + info->name());
    // Clears what a run that ended before its TearDown may have left under the same name.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path write(const std::string& name, std::string_view text) {
    fs::path p = dir_ / name;
    // The stream is a temporary, so the file is closed and complete at the end of this statement,
    // before the path is handed to a loader. Binary mode keeps the text byte for byte.
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }

  fs::path dir_;
};

TEST_F(AppSettingsTest, LaterFilesAndOverridesWinKeyByKey) {
  AppSettings s;
  ASSERT_TRUE(s.loadFile(write("base.json", R"({
    "store.game1": "https://a.invalid/1",
    "privacy.url": "https://a.invalid/p",
    "runner.waitLimitSeconds": 10,
    "net.maxBytes": 268435456,
    "flag": true,
    "ratio": 0.5,
    "_doc": {"store.game1": "a note, not a setting"}
  })")));
  ASSERT_TRUE(
      s.loadFile(write("local.json", R"({"store.game1": "https://b.invalid/1", "x": ""})")));
  // Only the first equals sign splits key from value, so the one inside the address stays part of
  // the value.
  ASSERT_TRUE(s.applyOverride("privacy.url=https://c.invalid/p?a=b"));

  EXPECT_EQ(s.get("store.game1"), "https://b.invalid/1");
  EXPECT_EQ(s.get("privacy.url"), "https://c.invalid/p?a=b");
  // Numbers are kept as text in the form they had in the file: 10, not 10.0. getNumber turns them
  // back.
  EXPECT_EQ(s.get("runner.waitLimitSeconds"), "10");
  EXPECT_EQ(s.getNumber("runner.waitLimitSeconds", 0), 10.0);
  EXPECT_EQ(s.getNumber("net.maxBytes", 0), 268435456.0);
  EXPECT_EQ(s.getNumber("ratio", 0), 0.5);
  EXPECT_EQ(s.get("flag"), "true");
  EXPECT_TRUE(s.getBool("flag", false));
  EXPECT_TRUE(s.has("x"));
  EXPECT_EQ(s.get("x", "default"), "");
  // Names that begin with an underscore are notes. They are skipped even when they hold an object,
  // which under another name would make the file fail.
  EXPECT_FALSE(s.has("_doc"));
  EXPECT_EQ(s.get("missing", "d"), "d");
}

TEST_F(AppSettingsTest, MissingFileIsQuiet) {
  LogCapture log;
  AppSettings s;
  // A file that does not exist gives false without a message, so an optional file can simply be
  // tried.
  EXPECT_FALSE(s.loadFile(dir_ / "none.json"));
  EXPECT_TRUE(log.lines().empty());
}

// Several cases put a good entry before the bad one. It must not get through: a file is taken
// whole or not at all.
TEST_F(AppSettingsTest, MalformedFileChangesNothing) {
  const std::pair<const char*, const char*> cases[] = {
      {"syntax", R"({"store.game1": "https://bad.invalid/", )"},
      {"empty", ""},
      {"array", R"(["store.game1"])"},
      {"nested value", R"({"store.game1": "https://bad.invalid/", "net": {"a": 1}})"},
      {"null value", R"({"store.game1": "https://bad.invalid/", "privacy.url": null})"},
      {"list value", R"({"store.game1": "https://bad.invalid/", "privacy.url": [1]})"},
      {"blank key", R"({"store.game1": "https://bad.invalid/", "": "x"})"},
  };
  for (auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    AppSettings s;
    ASSERT_TRUE(s.loadFile(write("base.json", R"({"store.game1": "https://good.invalid/"})")));
    const fs::path bad = write("bad.json", text);
    LogCapture log;
    EXPECT_FALSE(s.loadFile(bad));
    EXPECT_EQ(log.count(LogLevel::Error), 1);
    EXPECT_EQ(log.lines().size(), 1u);
    // The message has to name the file, or nobody could tell which of several was refused.
    EXPECT_TRUE(log.contains(bad.string()));
    EXPECT_EQ(s.get("store.game1"), "https://good.invalid/");
    EXPECT_FALSE(s.has("privacy.url"));
    EXPECT_EQ(s.values().size(), 1u);
  }
}

TEST_F(AppSettingsTest, FolderInsteadOfFileIsAnError) {
  fs::create_directories(dir_ / "settings.json");
  LogCapture log;
  AppSettings s;
  // The path exists but cannot be read as a file, so unlike a missing file this is reported.
  EXPECT_FALSE(s.loadFile(dir_ / "settings.json"));
  EXPECT_EQ(log.count(LogLevel::Error), 1);
}

// The key may be neither blank nor contain a space, while spaces in the value are kept as they
// are.
TEST_F(AppSettingsTest, Overrides) {
  struct Case {
    const char* text;
    bool ok;
    const char* key;
    const char* value;
  };
  const Case cases[] = {
      {"a=b", true, "a", "b"},
      {"a=", true, "a", ""},
      {"url=http://h/?x=1&y=2", true, "url", "http://h/?x=1&y=2"},
      {"a= spaced value ", true, "a", " spaced value "},
      {"noequals", false, "", ""},
      {"=value", false, "", ""},
      {"two words=x", false, "", ""},
      {"", false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    AppSettings s;
    std::string err;
    LogCapture log;
    EXPECT_EQ(s.applyOverride(c.text, &err), c.ok);
    EXPECT_TRUE(log.lines().empty());  // with err given, the caller reports
    if (c.ok) {
      EXPECT_TRUE(err.empty());
      // The default differs from every expected value, so a key that was never stored would show.
      EXPECT_EQ(s.get(c.key, "unset"), c.value);
    } else {
      EXPECT_NE(err, "");
      EXPECT_TRUE(s.values().empty());
    }
  }
  LogCapture log;
  AppSettings s;
  // Without a place for the error text, the call has to log the problem itself.
  EXPECT_FALSE(s.applyOverride("bad"));
  EXPECT_EQ(log.count(LogLevel::Error), 1);
}

// An empty optional means that the text cannot be read as that type and the caller's default must
// come back. Words for booleans are read in any case, and nan, inf and hexadecimal are refused as
// numbers.
TEST_F(AppSettingsTest, TypedReadsFallBackWithOneWarningPerKey) {
  struct Case {
    const char* text;
    std::optional<double> number;
    std::optional<bool> boolean;
  };
  const Case cases[] = {
      {"10", 10, {}},     {" 2.5 ", 2.5, {}}, {"-3", -3, {}},   {"+4", 4, {}},
      {"1e3", 1000, {}},  {"1", 1, true},     {"0", 0, false},  {"TRUE", {}, true},
      {"off", {}, false}, {"Yes", {}, true},  {"10s", {}, {}},  {"", {}, {}},
      {"nan", {}, {}},    {"inf", {}, {}},    {"0x10", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    AppSettings s;
    s.set("k", c.text);
    LogCapture log;
    // The second pass repeats the same reads and must add no further warning.
    for (int pass = 0; pass < 2; ++pass) {
      EXPECT_EQ(s.getNumber("k", -99), c.number.value_or(-99));
      // Asked with both defaults: text that reads as a boolean gives the same answer twice, and
      // text that does not gives back each default.
      EXPECT_EQ(s.getBool("k", true), c.boolean.value_or(true));
      EXPECT_EQ(s.getBool("k", false), c.boolean.value_or(false));
    }
    // The limit is per key, not per type: "10s" fails as a number and as a boolean but warns once.
    const bool bad = !c.number || !c.boolean;
    EXPECT_EQ(log.count(LogLevel::Warning), bad ? 1 : 0);
    // A new value is a new chance to be wrong.
    s.set("k", c.text);
    s.getNumber("k", 0);
    s.getBool("k", false);
    // Setting the key again, even to the same text, lifts the limit, so bad text brings the count
    // to two.
    EXPECT_EQ(log.count(LogLevel::Warning), bad ? 2 : 0);
  }
}

TEST(AppSettingsShipped, EveryKeyIsDocumentedAndReadable) {
  AppSettings s;
  LogCapture log;
  ASSERT_TRUE(s.loadFile(AppSettings::shippedFile()));
  EXPECT_TRUE(log.lines().empty());

  // Parsed a second time as plain JSON, because the settings object drops the notes that the loops
  // below need.
  std::ifstream in(AppSettings::shippedFile());
  const nlohmann::json doc = nlohmann::json::parse(in);
  ASSERT_TRUE(doc.contains("_doc"));
  const auto& notes = doc["_doc"];
  for (auto& [key, value] : doc.items()) {
    if (key.front() == '_') continue;
    EXPECT_TRUE(notes.contains(key)) << key << " has no description";
  }
  // The other direction: a note left behind after its key was removed or renamed is caught here.
  for (auto& [key, value] : notes.items()) {
    if (key.front() == '_') continue;
    EXPECT_TRUE(s.has(key)) << key << " is described but has no value";
  }

  for (const char* key :
       {"store.moreGames", "store.game1", "store.game2", "privacy.url", "terms.url",
        "content.bundle.Qenmara", "content.bundle.Zyrvane", "content.list", "host.backend"}) {
    EXPECT_TRUE(s.has(key)) << key;
  }
  const std::pair<const char*, double> numbers[] = {{"runner.waitLimitSeconds", 10},
                                                    {"net.connectTimeoutSeconds", 10},
                                                    {"net.stallTimeoutSeconds", 30},
                                                    {"net.maxBytes", 268435456}};
  // The default of −1 matches none of the numbers, so a missing or unreadable key cannot pass.
  for (auto& [key, value] : numbers) EXPECT_EQ(s.getNumber(key, -1), value) << key;
  EXPECT_EQ(s.get("host.backend", "unset"), "");
  // Checked again after the typed reads, which would have logged a warning for a value that is not
  // a number.
  EXPECT_TRUE(log.lines().empty());
}

}  // namespace
}  // namespace tw
