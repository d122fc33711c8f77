// The Android app's content unpacker, with a folder standing in for the
// APK's assets: a first start unpacks, a start of the same version leaves the
// unpacked copy alone, a new version replaces it, and a damaged APK or a list
// naming paths outside the folder unpacks nothing and is tried again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "apps/android/src/AndroidFiles.h"
#include "support/EngineFixture.h"

namespace tw::android {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

std::string read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class AndroidFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = test::makeTempDir();
    apk_ = root_ + "/apk/";
    internal_ = fs::path(root_) / "internal";
  }
  // An APK whose install/ holds these files, listed under the stamp.
  void package(const std::map<std::string, std::string>& files, const std::string& stamp) {
    fs::remove_all(apk_);
    std::string list = "twinform-files 1 " + stamp + "\n";
    for (const auto& [path, bytes] : files) {
      write(fs::path(apk_) / "install" / path, bytes);
      list += std::to_string(bytes.size()) + " " + path + "\n";
    }
    write(fs::path(apk_) / "install/files.txt", list);
  }
  std::optional<AppFolders> start() {
    err_.clear();
    return prepareFolders(internal_, apk_, err_);
  }

  std::string root_, apk_, err_;
  fs::path internal_;
};

TEST_F(AndroidFilesTest, UnpacksOncePerVersion) {
  package({{"assets/settings.json", "{}"}, {"content/Qenmara.bundle", std::string(70000, 'q')}},
          "v1");
  auto f = start();
  ASSERT_TRUE(f) << err_;
  EXPECT_EQ(f->install, internal_ / "install");
  EXPECT_TRUE(fs::is_directory(f->data));
  EXPECT_EQ(read(f->install / "assets/settings.json"), "{}");
  EXPECT_EQ(read(f->install / "content/Qenmara.bundle"), std::string(70000, 'q'));

  // The same version again: the unpacked copy is kept as it is.
  write(f->install / "assets/settings.json", "kept");
  write(f->data / "store.db", "the player's");
  ASSERT_TRUE(start()) << err_;
  EXPECT_EQ(read(f->install / "assets/settings.json"), "kept");

  // A new version: its files replace the old ones, which go; data stays.
  package({{"assets/settings.json", "{\"a\": 1}"}}, "v2");
  ASSERT_TRUE(start()) << err_;
  EXPECT_EQ(read(f->install / "assets/settings.json"), "{\"a\": 1}");
  EXPECT_FALSE(fs::exists(f->install / "content/Qenmara.bundle"));
  EXPECT_EQ(read(f->data / "store.db"), "the player's");
}

TEST_F(AndroidFilesTest, ADamagedPackageUnpacksNothingAndIsTriedAgain) {
  struct Case {
    const char* what;
    std::string list;  // files.txt after the first line
    const char* error;
  };
  const Case cases[] = {
      {"a listed file is missing", "3 assets/a.txt\n5 assets/gone.txt\n", "assets/gone.txt"},
      {"a file's size differs", "4 assets/a.txt\n", "not 4 bytes"},
      {"a path climbs out", "3 ../outside.txt\n", "malformed"},
      {"an absolute path", "3 /tmp/outside.txt\n", "malformed"},
      {"a size that is no number", "x assets/a.txt\n", "malformed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(internal_);
    fs::remove_all(apk_);
    write(fs::path(apk_) / "install/assets/a.txt", "abc");
    write(fs::path(apk_) / "outside.txt", "abc");
    write(fs::path(apk_) / "install/files.txt", "twinform-files 1 v1\n" + c.list);
    EXPECT_FALSE(start());
    EXPECT_NE(err_.find(c.error), std::string::npos) << err_;
    // Without the list in place the next start unpacks again.
    EXPECT_FALSE(fs::exists(internal_ / "install/files.txt"));
    EXPECT_FALSE(fs::exists(internal_ / "outside.txt"));
  }
  // Mended, it unpacks.
  write(fs::path(apk_) / "install/files.txt", "twinform-files 1 v1\n3 assets/a.txt\n");
  ASSERT_TRUE(start()) << err_;
  EXPECT_EQ(read(internal_ / "install/assets/a.txt"), "abc");
}

TEST_F(AndroidFilesTest, AnApkWithoutAListOrOfAnotherFormatIsRefused) {
  EXPECT_FALSE(start());
  EXPECT_NE(err_.find("holds no install/files.txt"), std::string::npos) << err_;
  write(fs::path(apk_) / "install/files.txt", "twinform-files 2 v9\n");
  EXPECT_FALSE(start());
  EXPECT_NE(err_.find("not a file list of this version"), std::string::npos) << err_;
}

}  // namespace
}  // namespace tw::android
