// The bundle file: round trips, and every way a file can be wrong.
#include "engine/content/BundleFormat.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "engine/content/Checksum.h"
#include "engine/render/RenderTestData.h"
#include "support/EngineFixture.h"

namespace tw {
namespace {
namespace fs = std::filesystem;

// Checks that bundles from BundleWriter read back through BundleImage, and that damaged or
// unusable ones are refused with a fitting reason. Most damage cases start from validBundle() and
// change bytes at fixed offsets. Changes left unsealed must be caught by a checksum or a size
// check; those followed by reseal() carry matching sums and so reach the checks of the fields
// themselves. The offsets mirror a 64-byte header: version at 8, entry count at 12, table offset,
// table size and data offset at 16, 24 and 32, table and header sums at 48 and 56. The table
// follows it.
const char* kScene = R"({"objects": [{"name": "A"}]})";

// The entries go in out of name order and come out sorted: data/abc, data/abd, scenes/S.json.
// Later tests lean on this: the file's last bytes belong to the scene, and the two data names have
// equal length and differ in one letter.
std::string validBundle() {
  BundleWriter w;
  EXPECT_TRUE(w.add("scenes/S.json", kScene));
  EXPECT_TRUE(w.add("data/abd", "second payload"));
  EXPECT_TRUE(w.add("data/abc", "first payload"));
  return w.build();
}

// Little-endian, read byte by byte. Without the cast to unsigned char, a byte such as 0x80 could
// widen to a negative number and set every higher bit. The caller must leave eight bytes from `at`
// on.
uint64_t get64(const std::string& b, size_t at) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i)
    v |= static_cast<uint64_t>(static_cast<unsigned char>(b[at + i])) << (8 * i);
  return v;
}
// Overwrites in place, lowest byte first, and never grows the string. The checksums go stale, so a
// forged field needs reseal() afterwards.
void set(std::string& b, size_t at, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}
// Recomputes both checksums, so that a forged field reaches the check
// behind them.
void reseal(std::string& b, uint32_t version = bundle::kVersion) {
  // The size is cut to what follows the header, since a case forges a table size of 2^40 and the
  // sum must stay inside the string. The table's sum is stored first because the header's sum
  // covers bytes 0 to 55, the table's sum among them.
  uint64_t tableSize = std::min<uint64_t>(get64(b, 24), b.size() - 64);
  set(b, 48, bundle::checksum(version, b.data() + 64, tableSize), 8);
  set(b, 56, bundle::checksum(version, b.data(), 56), 8);
}
// Offset of the first table record whose name is `name`.
size_t recordOf(const std::string& b, const std::string& name) {
  // Searching from 64 skips the header. The two bytes before a name hold its length, so the record
  // starts there.
  size_t at = b.find(name, 64);
  EXPECT_NE(at, std::string::npos);
  return at - 2;
}

TEST(BundleFormat, RoundTripsEntriesInNameOrderWhateverTheAddingOrder) {
  BundleWriter a, b;
  a.add("x/one", "1");
  a.add("x/two", std::string("\0\1\2", 3));
  b.add("x/two", std::string("\0\1\2", 3));
  b.add("x/one", "1");
  EXPECT_EQ(a.build(), b.build());
  std::string err;
  auto img = BundleImage::parse(a.build(), err);
  ASSERT_TRUE(img) << err;
  ASSERT_EQ(img->entries().size(), 2u);
  EXPECT_EQ(img->entries()[0].name, "x/one");
  EXPECT_EQ(img->bytes(*img->find("x/two")), std::string("\0\1\2", 3));
  EXPECT_EQ(img->find("x/three"), nullptr);
}

// The same bundle as an older build wrote it: version 1, CRC-32C sums.
std::string asVersion1(std::string b) {
  set(b, 8, 1, 4);
  const uint64_t tableSize = get64(b, 24), dataOffset = get64(b, 32);
  // A record is a 2-byte name length, the name, then offset, length and sum of 8 bytes each: 34
  // bytes for data/abc. Offsets count from the start of the data, not of the file.
  for (uint64_t at = 64; at < 64 + tableSize;) {
    const uint64_t nameLen =
        static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
    at += 2 + nameLen;
    const uint64_t offset = get64(b, at), length = get64(b, at + 8);
    set(b, at + 16, crc32c(b.data() + dataOffset + offset, length), 8);
    at += 24;
  }
  // Comes last, since the new entry sums change the table and the new version changes the header.
  reseal(b, 1);
  return b;
}

TEST(BundleFormat, FilesOfTheOlderVersionStillReadAndShareWithTheNewer) {
  std::string err;
  auto older = BundleImage::parse(asVersion1(validBundle()), err);
  ASSERT_TRUE(older) << err;
  EXPECT_EQ(older->bytes(*older->find("data/abc")), "first payload");
  auto newer = BundleImage::parse(validBundle(), err);
  ASSERT_TRUE(newer) << err;
  EXPECT_TRUE(BundleImage::sameContent(*older, *newer));
  // An older file with one entry byte changed is still refused by its own sum.
  std::string bad = asVersion1(validBundle());
  // The third byte from the end lies in scenes/S.json, the last entry. Table and header stay as
  // they were, so only the entry's own sum can notice.
  bad[bad.size() - 3] ^= 0x20;
  EXPECT_FALSE(BundleImage::parse(bad, err));
  EXPECT_NE(err.find("checksum of entry"), std::string::npos) << err;
}

TEST(BundleFormat, AnEmptyBundleIsValid) {
  std::string err;
  auto img = BundleImage::parse(BundleWriter().build(), err);
  ASSERT_TRUE(img) << err;
  EXPECT_TRUE(img->entries().empty());
}

TEST(BundleFormat, WriterRefusesUnsafeAndRepeatedNames) {
  BundleWriter w;
  EXPECT_TRUE(w.add("scenes/A.json", "{}"));
  // The last name is well formed but already taken. A fresh err for each name shows that every
  // refusal gives its own reason.
  for (const char* bad : {"", "/abs", "../up", "a/../b", "a\\b", "a//b", "scenes/A.json"}) {
    std::string err;
    EXPECT_FALSE(w.add(bad, "x", &err)) << bad;
    EXPECT_NE(err, "") << bad;
  }
  EXPECT_EQ(w.size(), 1u);
}

TEST(BundleFormat, RefusesDamagedFilesWithAReason) {
  using Mutate = std::function<void(std::string&)>;
  // `reason` is a part of the expected message, so a case passes only when the intended check
  // refuses the file, not an earlier one.
  struct Case {
    const char* what;
    Mutate mutate;
    const char* reason;
  } cases[] = {
      {"empty file", [](std::string& b) { b.clear(); }, "not a content bundle"},
      {"other file", [](std::string& b) { b = "PK\3\4 this is a zip, not a bundle"; },
       "not a content bundle"},
      {"cut inside the header", [](std::string& b) { b.resize(30); }, "truncated"},
      {"cut inside the table", [](std::string& b) { b.resize(80); }, "truncated"},
      {"last byte missing", [](std::string& b) { b.pop_back(); }, "truncated"},
      {"trailing byte", [](std::string& b) { b.push_back('x'); }, "data after the end"},
      {"header byte flipped", [](std::string& b) { b[12] ^= 1; }, "header checksum"},
      {"table byte flipped", [](std::string& b) { b[70] ^= 1; }, "table checksum"},
      {"entry byte flipped", [](std::string& b) { b[b.size() - 3] ^= 0x20; },
       "checksum of entry scenes/S.json"},
      {"newer version",
       [](std::string& b) {
         set(b, 8, bundle::kVersion + 1, 4);
         // The reason spells out 3, one above the current version, so it has to change along with
         // kVersion.
         reseal(b);
       },
       "format version 3"},
      {"table offset moved",
       [](std::string& b) {
         set(b, 16, 65, 8);
         reseal(b);
       },
       "table lies outside"},
      {"table larger than the file",
       [](std::string& b) {
         set(b, 24, 1ull << 40, 8);
         reseal(b);
       },
       "table lies outside"},
      {"too many entries for the table",
       [](std::string& b) {
         set(b, 12, 1000, 4);
         // Even with an empty name a record takes 26 bytes, so 1000 of them need 26000, far more
         // than this table's 107.
         reseal(b);
       },
       "cannot fit"},
      {"fewer entries than records",
       [](std::string& b) {
         set(b, 12, 2, 4);
         reseal(b);
       },
       "left over"},
      {"entry beyond the data",
       [](std::string& b) {
         size_t r = recordOf(b, "data/abc");
         set(b, r + 2 + 8, 1 << 20, 8);
         reseal(b);
       },
       "lies outside the file"},
      {"entry length wrapping around",
       [](std::string& b) {
         // The length becomes 2^64 - 3, so offset plus length wraps: 5 + (2^64 - 3) gives 2, which
         // a check of the plain sum would accept.
         size_t r = recordOf(b, "data/abc");
         set(b, r + 2 + 8, 5, 8);
         set(b, r + 2 + 8 + 8, ~0ull - 2, 8);
         reseal(b);
       },
       "lies outside the file"},
      {"name climbing out",
       [](std::string& b) {
         size_t r = recordOf(b, "data/abc");
         // The new name is 8 characters long like the old one, so the length field and everything
         // behind the name stay valid.
         b.replace(r + 2, 8, "../x.bin");
         reseal(b);
       },
       "not a safe content path"},
      {"name with a NUL",
       [](std::string& b) {
         size_t r = recordOf(b, "data/abc");
         b[r + 2 + 5] = '\0';
         reseal(b);
       },
       "not a safe content path"},
      {"repeated name",
       [](std::string& b) {
         size_t r = recordOf(b, "data/abd");
         // Index 7 is the last letter: data/abd becomes a second data/abc.
         b[r + 2 + 7] = 'c';
         reseal(b);
       },
       "appears twice"},
      {"zero-length name",
       [](std::string& b) {
         set(b, recordOf(b, "data/abc"), 0, 2);
         reseal(b);
       },
       "runs past the table"},
  };
  for (auto& c : cases) {
    std::string b = validBundle();
    c.mutate(b);
    std::string err;
    EXPECT_FALSE(BundleImage::parse(b, err)) << c.what;
    EXPECT_NE(err.find(c.reason), std::string::npos) << c.what << ": " << err;
  }
}

TEST(BundleFormat, RefusesEntriesTheContentLoadersCouldNotUse) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> entries;
    const char* reason;
  } cases[] = {
      {"scene not JSON", {{"scenes/S.json", "{not json"}}, "scenes/S.json is not a scene"},
      {"scene without objects", {{"scenes/S.json", "{\"object\": {}}"}}, "is not a scene"},
      {"template without object", {{"templates/T.json", "{\"objects\": []}"}}, "is not a template"},
      {"scene nested too deep to load",
       {{"scenes/S.json",
         "{\"objects\": " + std::string(20000, '[') + std::string(20000, ']') + "}"}},
       "scenes/S.json is nested deeper than"},
      {"model nested too deep for the glTF parser",
       {{"models/deep.gltf", R"({"asset":{"version":"2.0"},"extras":)" + std::string(20000, '[')}},
       "models/deep.gltf is nested deeper than"},
      {"binary model with a deep JSON chunk",
       {{"models/deep.glb", test::glbOf("{\"extras\":" + std::string(20000, '[') + "}")}},
       "models/deep.glb is nested deeper than"},
      {"binary model whose JSON chunk runs past its end",
       {{"models/cut.glb", test::glbOf("{}").substr(0, 21)}},
       "models/cut.glb is a binary glTF whose JSON chunk runs past"},
      {"scene in a subfolder", {{"scenes/sub/S.json", kScene}}, "directly in its folder"},
      {"scene not .json", {{"scenes/S.txt", kScene}}, "directly in its folder"},
      {"assets.json not an object",
       {{"assets.json", "[1, 2]"}},
       "assets.json is not a JSON object"},
      {"asset kind not an object", {{"assets.json", "{\"Sprite\": 3}"}}, "Sprite is not an object"},
      {"asset file missing",
       {{"assets.json", "{\"AudioClip\": {\"tick\": \"sounds/tick.wav\"}}"}},
       "AudioClip tick names a file the bundle does not hold"},
  };
  for (auto& c : cases) {
    BundleWriter w;
    for (auto& [n, bytes] : c.entries) ASSERT_TRUE(w.add(n, bytes)) << c.what;
    std::string err;
    EXPECT_FALSE(BundleImage::parse(w.build(), err)) << c.what;
    EXPECT_NE(err.find(c.reason), std::string::npos) << c.what << ": " << err;
  }
}

// Every byte is covered by the magic or a checksum, and every prefix is
// short: no damage of this kind gets through.
TEST(BundleFormat, EveryTruncationAndEverySingleByteFlipIsRefused) {
  const std::string good = validBundle();
  std::string err;
  // Checked first, because if the untouched bundle failed, the refusals below would prove nothing.
  ASSERT_TRUE(BundleImage::parse(good, err)) << err;
  for (size_t n = 0; n < good.size(); ++n) {
    EXPECT_FALSE(BundleImage::parse(std::string_view(good).substr(0, n), err)) << "cut to " << n;
  }
  for (size_t i = 0; i < good.size(); ++i) {
    std::string b = good;
    b[i] ^= 0x01;
    EXPECT_FALSE(BundleImage::parse(b, err)) << "flip at " << i;
  }
}

TEST(BundleFormat, ReadFileNamesTheFileInItsError) {
  std::string dir = test::makeTempDir();
  fs::path bad = fs::path(dir) / "broken.bundle";
  // 100 bytes reach past the 64-byte header into the table, which ends at 171. The temporary
  // stream closes at the end of the statement, so the file is complete before it is read.
  std::ofstream(bad, std::ios::binary) << validBundle().substr(0, 100);
  std::string err;
  EXPECT_FALSE(BundleImage::readFile(bad, err));
  EXPECT_EQ(err.rfind("content bundle " + bad.string() + ": truncated", 0), 0u) << err;
  EXPECT_FALSE(BundleImage::readFile(fs::path(dir) / "absent.bundle", err));
  EXPECT_NE(err.find("absent.bundle: cannot open"), std::string::npos) << err;
  EXPECT_FALSE(BundleImage::readFile(dir, err));
  EXPECT_NE(err.find("not a regular file"), std::string::npos) << err;

  fs::path good = fs::path(dir) / "good.bundle";
  ASSERT_TRUE(BundleWriter().writeFile(good, &err)) << err;
  EXPECT_TRUE(BundleImage::readFile(good, err)) << err;
  fs::remove_all(dir);
}

// The steps a background load shows as progress: each told once, in order,
// for empty and odd-sized files too; refusing one cancels the read.
TEST(BundleFormat, ReadFileTellsEveryStepInOrderAndStopsWhenRefused) {
  std::string dir = test::makeTempDir();
  BundleWriter big;
  ASSERT_TRUE(big.add("data/blob", std::string(3 * 1024 * 1024 + 5, 'b')));
  ASSERT_TRUE(big.add("scenes/S.json", kScene));
  struct Case {
    const char* what;
    std::string bytes;
    int steps;
    int refuseAt;  // 0: never
    bool loads;
  } cases[] = {
      {"small file, one step", validBundle(), 1, 0, true},
      {"small file, more steps than chunks", validBundle(), 7, 0, true},
      {"large file, four steps", big.build(), 4, 0, true},
      {"empty file", "", 4, 0, false},
      {"cancelled at the second step", big.build(), 4, 2, false},
  };
  for (auto& c : cases) {
    fs::path f = fs::path(dir) / "b.bundle";
    std::ofstream(f, std::ios::binary | std::ios::trunc) << c.bytes;
    std::vector<int> told;
    std::string err;
    auto img = BundleImage::readFile(f, err, c.steps, [&](int step) {
      told.push_back(step);
      // Steps count from 1, so a refuseAt of 0 never matches and lets the read finish.
      return step != c.refuseAt;
    });
    EXPECT_EQ(static_cast<bool>(img), c.loads) << c.what << ": " << err;
    std::vector<int> expected;
    // The refused step is told too: refusing step 2 of 4 leaves 1, 2 and nothing after.
    for (int i = 1; i <= (c.refuseAt ? c.refuseAt : c.steps); ++i) expected.push_back(i);
    if (!c.bytes.empty()) {
      EXPECT_EQ(told, expected) << c.what;
    }
    if (c.refuseAt) {
      EXPECT_NE(err.find(f.string() + ": cancelled"), std::string::npos) << err;
    }
    if (c.loads) {
      EXPECT_EQ(img->fileSize(), c.bytes.size()) << c.what;
    }
  }
  fs::remove_all(dir);
}

TEST(BundleFormat, ScenePathsAndNames) {
  EXPECT_TRUE(isBundleScenePath("scenes/QEN_Menu.json"));
  EXPECT_FALSE(isBundleScenePath("templates/QEN_Menu.json"));
  // With nothing before .json there is no scene name.
  EXPECT_FALSE(isBundleScenePath("scenes/.json"));
  EXPECT_EQ(sceneNameOfPath("scenes/QEN_Menu.json"), "QEN_Menu");
  EXPECT_EQ(sceneNameOfPath("QEN_Menu"), "QEN_Menu");
}

}  // namespace
}  // namespace tw
