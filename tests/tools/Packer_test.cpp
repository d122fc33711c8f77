// The twinform-pack program as the build runs it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "engine/content/BundleFormat.h"
#include "support/EngineFixture.h"

namespace tw {
namespace {
namespace fs = std::filesystem;

// Runs the packer binary through the shell and judges it by its exit code, its printed text and
// the bundle it leaves on disk. The fixture lays out a small content folder before each test,
// pack() runs one command line against it, and the tests read a written bundle back with
// BundleImage.
struct PackRun {
  int code;
  std::string output;
};

// The code stays -1 when the process cannot be started or does not exit normally, so it never
// matches an expected 0, 1 or 2. The shell splits args at spaces, so paths in it must not contain
// any.
PackRun pack(const std::string& args) {
  std::string cmd = std::string(TWINFORM_PACK_BIN) + " " + args + " 2>&1";
  PackRun r{-1, ""};
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  // The loop above has read to the end of the output, so the child cannot be stuck on a full pipe
  // while pclose waits for it.
  int status = ::pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

class PackerTest : public test::EngineFixture {
 protected:
  PackerTest() {
    // QEN_A has its template and packs; ZYR_B names a template that is not there, so the prefix
    // alone chooses success or failure.
    dir_ = writeContent({{"content/scenes/QEN_A.json", R"({"objects": [{"template": "QEN_T"}]})"},
                         {"content/templates/QEN_T.json", R"({"object": {"name": "T"}})"},
                         {"content/scenes/ZYR_B.json", R"({"objects": [{"template": "Gone"}]})"}});
  }
  std::string at(const std::string& rel) { return (fs::path(dir_) / rel).string(); }
  std::string dir_;
};

TEST_F(PackerTest, PacksAPrefixIntoAValidBundleAndShowsIt) {
  PackRun r = pack("--content " + at("content") + " --prefix QEN_ --out " + at("Q.bundle"));
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_NE(r.output.find("1 scenes, 1 templates"), std::string::npos) << r.output;
  std::string err;
  auto img = BundleImage::readFile(at("Q.bundle"), err);
  ASSERT_TRUE(img) << err;
  EXPECT_TRUE(img->find("scenes/QEN_A.json"));
  EXPECT_TRUE(img->find("templates/QEN_T.json"));
  PackRun shown = pack("--show " + at("Q.bundle"));
  EXPECT_EQ(shown.code, 0);
  EXPECT_NE(shown.output.find("templates/QEN_T.json"), std::string::npos) << shown.output;
}

TEST_F(PackerTest, NoMatchingSceneWritesAnEmptyBundleOnlyWhenAllowed) {
  PackRun refused = pack("--content " + at("content") + " --prefix NONE_ --out " + at("N.bundle"));
  EXPECT_EQ(refused.code, 1);
  EXPECT_FALSE(fs::exists(at("N.bundle")));
  // The content folder does not exist here: with --allow-empty that still gives a readable bundle
  // with no entries.
  PackRun allowed = pack("--content " + at("not-made-yet") +
                         " --prefix NONE_ --allow-empty --out " + at("N.bundle"));
  ASSERT_EQ(allowed.code, 0) << allowed.output;
  std::string err;
  auto img = BundleImage::readFile(at("N.bundle"), err);
  ASSERT_TRUE(img) << err;
  EXPECT_TRUE(img->entries().empty());
}

TEST_F(PackerTest, FailuresExitNonZeroAndWriteNothing) {
  // Code 2 is a command line refused by usage(), code 1 a well-formed request that failed.
  struct Case {
    std::string args;
    int code;
    const char* says;
  } cases[] = {
      {"--content " + at("content") + " --prefix ZYR_ --out " + at("Z.bundle"), 1, "template Gone"},
      {"--content " + at("content") + " --out " + at("Z.bundle"), 2, "--scene or --prefix"},
      {"--prefix ZYR_ --out " + at("Z.bundle"), 2, "required"},
      {"--show " + at("content/scenes/QEN_A.json"), 1, "not a content bundle"},
      {"--bogus", 2, "unknown"},
  };
  for (auto& c : cases) {
    PackRun r = pack(c.args);
    EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
  }
  // Checked once after the loop, since the rows that give an output path share this one.
  EXPECT_FALSE(fs::exists(at("Z.bundle")));
}

}  // namespace
}  // namespace tw
