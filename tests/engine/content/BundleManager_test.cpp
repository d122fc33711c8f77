// Loading content bundles in the background, sharing them between holders,
// and what stays when they are unloaded.
#include "engine/content/BundleManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/Asset.h"
#include "engine/core/Log.h"
#include "engine/net/NetFixture.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"

namespace tw {
namespace {
namespace fs = std::filesystem;

// Takes content bundles through their life in a running engine: written to a temp folder, loaded,
// shared between named holders and unloaded. The fixture writes game.bundle but does not load it,
// so a test starts with just the main content's Menu scene. A background load is finished by
// running frames, unless a direct load of the same file completes it first. Its operation then
// gives either a bundle or an error text, while the manager counts shares per holder name. The
// bundle's scenes can be opened until the last share is released.
class BundleProbe : public Component {
 public:
  // Both references are filled from the names in kLevel when QEN_Level opens, which shows whether
  // a scene inside a bundle finds the asset and template packed beside it.
  AssetRef<Sprite> icon;
  TemplateRef prefab;
  std::vector<std::string> scenesSeen;
  std::string errorSeen;
  bool finished = false;

  // The local op lives in the routine across the wait, which matters because a load whose
  // operation is dropped early takes no share. A failed load has no bundle, so the scene list
  // stays empty and errorSeen tells why. finished is set last, so a test that polls it finds the
  // other results already in place.
  Routine loadAndList(std::string file) {
    auto op = Engine::current().system<BundleManager>().loadAsync(file, "probe");
    co_await WaitUntilDone{op.get()};
    if (op->bundle()) scenesSeen = op->bundle()->sceneNames();
    errorSeen = op->error();
    finished = true;
  }
  TW_REFLECT(BundleProbe, Component) {
    TW_FIELD(icon);
    TW_FIELD(prefab);
  }
};

const std::string kLevel = R"({"objects": [{"name": "Hero", "components": [
  {"type": "BundleProbe", "fields": {"icon": {"asset": "QEN_icon"}, "prefab": {"template": "QEN_Crate"}}}]}]})";

class BundleManagerTest : public test::NetFixture {
 protected:
  // BundleProbe must be registered before QEN_Level is opened, since the scene names it by type.
  // Menu goes into a folder source of its own, apart from the bundle, so tests can tell main
  // content from bundle content.
  BundleManagerTest() {
    TW_REGISTER(BundleProbe);
    dir_ = fs::path(
        writeContent({{"main/scenes/Menu.json", R"({"objects": [{"name": "MenuRoot"}]})"}}));
    engine_->setMainContent(std::make_unique<FolderSource>(dir_ / "main"));
    game_ = write("game.bundle", {{"scenes/QEN_Level.json", kLevel},
                                  {"scenes/QEN_Shop.json", R"({"objects": [{"name": "Shop"}]})"},
                                  {"templates/QEN_Crate.json", R"({"object": {"name": "Crate"}})"},
                                  {"assets.json", R"({"Sprite": {"QEN_icon": "art/icon.png"}})"},
                                  {"art/icon.png", "not really a png"}});
  }
  // The checks here do not stop a test, so the path comes back even when writing failed; the load
  // that follows would then fail as well.
  fs::path write(const std::string& name,
                 const std::vector<std::pair<std::string, std::string>>& entries) {
    BundleWriter w;
    for (auto& [n, b] : entries) EXPECT_TRUE(w.add(n, b));
    std::string err;
    EXPECT_TRUE(w.writeFile(dir_ / name, &err)) << err;
    return dir_ / name;
  }
  BundleManager& bundles() { return engine_->system<BundleManager>(); }
  // Asks which content source offers the scene, without opening it, so the current scene is left
  // alone.
  bool openable(const std::string& scene) { return engine_->sourceOfScene(scene) != nullptr; }
  // Returns the operation for failed loads too, so callers look at bundle() themselves. Once the
  // load is done its share belongs to the holder name, not to the operation: dropping the returned
  // pointer releases nothing.
  std::shared_ptr<BundleLoadOperation> loadAndWait(const fs::path& f, const std::string& holder) {
    auto op = bundles().loadAsync(f, holder);
    EXPECT_TRUE(pumpUntil([&] { return op->isDone(); })) << f;
    return op;
  }

  fs::path dir_;
  fs::path game_;
};

TEST_F(BundleManagerTest, LoadsInFixedStepsThenItsScenesOpenByName) {
  auto op = bundles().loadAsync(game_, "loader");
  EXPECT_FALSE(op->isDone());
  EXPECT_EQ(op->progress(), 0.0f);
  EXPECT_FALSE(openable("QEN_Level"));
  std::vector<float> seen;
  // The limit of 10 frames ends the loop if a load never finishes; the comparison of seen then
  // fails instead of the test hanging.
  while (!op->isDone() && seen.size() < 10) {
    // Letting the background work catch up before each frame makes the progress per frame
    // predictable. Without it a frame could run before the reading was ready and record the same
    // progress twice.
    BackgroundWork::instance().waitForSteps(std::chrono::steady_clock::now() +
                                            std::chrono::seconds(5));
    frames(1);
    seen.push_back(op->progress());
  }
  // Four frames give four steps of a quarter each. Quarters are exact in a float, so comparing
  // with == is sound here.
  EXPECT_EQ(seen, (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
  ASSERT_EQ(op->error(), "");
  ASSERT_TRUE(op->bundle());
  EXPECT_EQ(op->bundle()->scenePaths(),
            (std::vector<std::string>{"scenes/QEN_Level.json", "scenes/QEN_Shop.json"}));
  EXPECT_EQ(op->bundle()->sceneNames(), (std::vector<std::string>{"QEN_Level", "QEN_Shop"}));
  ASSERT_TRUE(engine_->loadSceneNow("QEN_Level"));
  auto* probe = engine_->findFirst<BundleProbe>();
  ASSERT_TRUE(probe);
  // Just the asset's name is compared, because the packed icon.png holds plain text rather than an
  // image.
  EXPECT_EQ(probe->icon.name(), "QEN_icon");
  ASSERT_TRUE(probe->prefab);
  EXPECT_EQ(engine_->spawn(probe->prefab.get())->name(), "Crate");
  EXPECT_EQ(log_.count(LogLevel::Error), 0);
}

TEST_F(BundleManagerTest, ARoutineWaitsForTheLoad) {
  auto* probe = engine_->createObject("P")->addComponent<BundleProbe>();
  probe->startRoutine(probe->loadAndList(game_.string()));
  ASSERT_TRUE(pumpUntil([&] { return probe->finished; }));
  EXPECT_EQ(probe->errorSeen, "");
  EXPECT_EQ(probe->scenesSeen, (std::vector<std::string>{"QEN_Level", "QEN_Shop"}));
}

TEST_F(BundleManagerTest, UnloadingTakesScenesTemplatesAndAssetsAwayButBuiltObjectsKeepWorking) {
  auto op = loadAndWait(game_, "loader");
  ASSERT_TRUE(engine_->loadSceneNow("QEN_Level"));
  auto* probe = engine_->findFirst<BundleProbe>();
  // Keeping a second pointer to the sprite lets the test check later that the probe still has the
  // very same object, not a reloaded one of the same name.
  std::shared_ptr<Sprite> icon = probe->icon.ptr;
  GameObject* crate = engine_->spawn(probe->prefab.get());

  // The operation still gives out the bundle after the unload, so its address can be used to ask
  // the manager about it.
  EXPECT_TRUE(bundles().unload(op->bundle().get(), "loader"));
  EXPECT_FALSE(bundles().isLoaded(op->bundle().get()));
  EXPECT_FALSE(openable("QEN_Level"));
  EXPECT_FALSE(engine_->loadScene("QEN_Shop"));
  std::string err;
  EXPECT_EQ(engine_->templateByName("QEN_Crate", &err), nullptr);

  // What was built from the bundle is the game's own now.
  frames(2);
  EXPECT_EQ(probe->icon.name(), "QEN_icon");
  EXPECT_EQ(probe->icon.ptr, icon);
  EXPECT_EQ(crate->name(), "Crate");
  EXPECT_EQ(engine_->findFirst<BundleProbe>(), probe);

  // Loading it again gives fresh templates and assets.
  auto again = loadAndWait(game_, "loader");
  ASSERT_TRUE(again->bundle());
  EXPECT_NE(engine_->templateByName("QEN_Crate"), nullptr);
}

// The loader, a launch button and the library may each hold the same file.
TEST_F(BundleManagerTest, SharesAreCountedPerHolder) {
  auto fromLoader = loadAndWait(game_, "loader");
  // The extra "." spells the same file differently, so sharing must not depend on the path text
  // being identical.
  auto fromButton = bundles().loadAsync(dir_ / "." / "game.bundle", "button");
  ASSERT_TRUE(fromButton->isDone()) << "an already loaded file is shared at once";
  const BundleSource* b = fromLoader->bundle().get();
  EXPECT_EQ(fromButton->bundle().get(), b);
  // The same holder asks again and gets a second share: loader 1 + button 2 = 3, still for one
  // loaded bundle.
  auto twice = bundles().loadAsync(game_, "button");
  EXPECT_EQ(bundles().shareCount(b), 3);
  EXPECT_EQ(bundles().shareCount(b, "button"), 2);
  EXPECT_EQ(bundles().loaded().size(), 1u);

  // The steps run in order on the same bundle, each starting from the count the one before left:
  // 3, 2, 2, 2, 1, 0, 0. A holder without a share gets false and changes nothing, even while
  // others hold some. The scenes go exactly when the count reaches 0, and the last row asks about
  // a bundle that is already gone.
  struct Step {
    const char* holder;
    bool released;
    int sharesLeft;
    bool stillOpenable;
  } steps[] = {
      {"loader", true, 2, true},   {"loader", false, 2, true},  // it holds none any more
      {"library", false, 2, true}, {"button", true, 1, true},
      {"button", true, 0, false},  {"button", false, 0, false},
  };
  for (auto& s : steps) {
    EXPECT_EQ(bundles().unload(b, s.holder), s.released) << s.holder << " " << s.sharesLeft;
    EXPECT_EQ(bundles().shareCount(b), s.sharesLeft) << s.holder;
    EXPECT_EQ(openable("QEN_Shop"), s.stillOpenable) << s.holder << " " << s.sharesLeft;
  }
  EXPECT_EQ(log_.count(LogLevel::Error), 0);
}

TEST_F(BundleManagerTest, LoadsOfAFileStillLoadingShareOneRead) {
  auto a = bundles().loadAsync(game_, "loader");
  // One frame puts the first load under way but not to its end, so the second request meets a load
  // in progress rather than a finished one.
  frames(1);
  auto b = bundles().loadAsync(game_, "library");
  ASSERT_TRUE(pumpUntil([&] { return a->isDone() && b->isDone(); }));
  ASSERT_TRUE(a->bundle());
  EXPECT_EQ(a->bundle(), b->bundle());
  EXPECT_EQ(bundles().shareCount(a->bundle().get(), "loader"), 1);
  EXPECT_EQ(bundles().shareCount(a->bundle().get(), "library"), 1);
}

TEST_F(BundleManagerTest, UnloadAllReleasesEveryShareOfOneHolder) {
  fs::path other = write("other.bundle", {{"scenes/ZYR_Level.json", R"({"objects": []})"}});
  auto a = loadAndWait(game_, "library");
  auto b = loadAndWait(other, "library");
  auto c = loadAndWait(other, "button");
  // library holds one share of each file, hence 2. game.bundle has no other holder and goes, while
  // button's share keeps other.bundle loaded.
  EXPECT_EQ(bundles().unloadAll("library"), 2);
  EXPECT_FALSE(openable("QEN_Level"));
  EXPECT_TRUE(openable("ZYR_Level"));
}

TEST_F(BundleManagerTest, AnAbandonedLoadTakesNoShare) {
  auto op = bundles().loadAsync(game_, "loader");
  frames(1);
  // Dropping the last pointer to the operation is what abandons the load; there is no separate
  // cancel call.
  op.reset();
  // Eight frames are twice the four a load takes, so a load that carried on regardless would have
  // shown up by now.
  for (int i = 0; i < 8; ++i) {
    BackgroundWork::instance().waitForSteps(std::chrono::steady_clock::now() +
                                            std::chrono::seconds(1));
    frames(1);
  }
  EXPECT_TRUE(bundles().loaded().empty());
  EXPECT_FALSE(openable("QEN_Level"));
}

TEST_F(BundleManagerTest, ALoadNowFinishesTheBackgroundLoadOfTheSameFile) {
  auto op = bundles().loadAsync(game_, "loader");
  std::string err;
  // No frame runs between the two calls, so the direct load itself must bring the waiting
  // operation to its end. Both then have a share: loader 1 + runner 1 = 2.
  auto now = bundles().load(game_, "runner", &err);
  ASSERT_TRUE(now) << err;
  EXPECT_TRUE(op->isDone());
  EXPECT_EQ(op->bundle(), now);
  EXPECT_EQ(bundles().shareCount(now.get()), 2);
}

TEST_F(BundleManagerTest, BadFilesFailWithOneErrorLineNamingTheFileAndLoadNothing) {
  std::string good;
  {
    std::ifstream in(game_, std::ios::binary);
    good.assign(std::istreambuf_iterator<char>(in), {});
  }
  // Each row breaks the file in another way. Half the bytes make it end too early; flipping the
  // lowest bit of the last byte keeps the length, leaving the checksum to notice it.
  struct Case {
    const char* name;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"text.bundle", "just some text", "not a content bundle"},
      {"short.bundle", good.substr(0, good.size() / 2), "truncated"},
      {"flipped.bundle", good.substr(0, good.size() - 1) + char(good.back() ^ 1), "checksum"},
      {"missing.bundle", "", "cannot open"},
  };
  for (auto& c : cases) {
    fs::path f = dir_ / c.name;
    // Empty bytes mean that no file is written, which is the missing.bundle case. The temporary
    // stream closes at the end of this statement, so the bytes are on disk before the load opens
    // the file.
    if (c.bytes.size()) std::ofstream(f, std::ios::binary) << c.bytes;
    log_.clear();
    // As many frames as a whole file takes, however soon its reading fails.
    auto op = bundles().loadAsync(f, "loader");
    int steps = 0;
    for (; !op->isDone() && steps < 10; ++steps) {
      BackgroundWork::instance().waitForSteps(std::chrono::steady_clock::now() +
                                              std::chrono::seconds(5));
      frames(1);
    }
    EXPECT_EQ(steps, BundleLoadOperation::kSteps) << c.name;
    EXPECT_EQ(op->bundle(), nullptr) << c.name;
    EXPECT_NE(op->error().find(c.reason), std::string::npos) << c.name << ": " << op->error();
    ASSERT_EQ(log_.count(LogLevel::Error), 1) << c.name;
    EXPECT_NE(log_.lines().back().text.find(f.string()), std::string::npos)
        << log_.lines().back().text;
    EXPECT_TRUE(bundles().loaded().empty()) << c.name;
    EXPECT_FALSE(openable("QEN_Level"));
    // Cleared again so that the direct load has to log one error line of its own.
    log_.clear();
    EXPECT_EQ(bundles().load(f, "runner"), nullptr) << c.name;
    EXPECT_EQ(log_.count(LogLevel::Error), 1) << c.name;
  }
}

TEST_F(BundleManagerTest, ABundleWithASceneNameAlreadyKnownIsRefusedWhole) {
  // Menu clashes with the main content, while ZYR_Fresh clashes with nothing. ZYR_Fresh is there
  // to show that a refused bundle does not leave its harmless scenes behind.
  fs::path clashMain =
      write("clash-main.bundle", {{"scenes/Menu.json", R"({"objects": []})"},
                                  {"scenes/ZYR_Fresh.json", R"({"objects": []})"}});
  fs::path clashBundle =
      write("clash-bundle.bundle", {{"scenes/QEN_Shop.json", R"({"objects": []})"}});
  ASSERT_TRUE(loadAndWait(game_, "loader")->bundle());
  struct Case {
    fs::path file;
    const char* scene;
  } cases[] = {{clashMain, "Menu"}, {clashBundle, "QEN_Shop"}};
  for (auto& c : cases) {
    log_.clear();
    auto op = loadAndWait(c.file, "library");
    EXPECT_EQ(op->bundle(), nullptr);
    ASSERT_EQ(log_.count(LogLevel::Error), 1);
    const std::string& line = log_.lines().back().text;
    EXPECT_NE(line.find(c.file.string()), std::string::npos) << line;
    EXPECT_NE(line.find(std::string("\"") + c.scene + "\" is already known"), std::string::npos)
        << line;
  }
  EXPECT_FALSE(openable("ZYR_Fresh")) << "nothing of a refused bundle is loaded";
  EXPECT_EQ(bundles().loaded().size(), 1u);
  // The refused bundle's Menu has no objects, so finding MenuRoot proves that the main content's
  // scene is the one that opened.
  ASSERT_TRUE(engine_->loadSceneNow("Menu"));
  EXPECT_TRUE(engine_->findByName("MenuRoot"));
}

TEST_F(BundleManagerTest, ACopyOfALoadedBundleUnderAnotherPathSharesIt) {
  // A build's bundle and its downloaded copy in the cache: the same bytes.
  fs::path copy = dir_ / "cache" / "qenmara";
  // The cache folder has to exist before the copy, as copy_file does not create it. The copy also
  // has no .bundle ending, so recognising it cannot rest on the file name.
  fs::create_directories(copy.parent_path());
  fs::copy_file(game_, copy);
  auto first = loadAndWait(game_, "runner");
  ASSERT_TRUE(first->bundle());
  log_.clear();
  auto second = loadAndWait(copy, "loader");
  EXPECT_EQ(second->bundle(), first->bundle());
  EXPECT_EQ(log_.count(LogLevel::Error), 0);
  EXPECT_EQ(bundles().loaded().size(), 1u);
  EXPECT_EQ(bundles().findLoaded(copy), first->bundle());
  EXPECT_EQ(bundles().load(copy, "library"), first->bundle()) << "now known by its path too";
  EXPECT_EQ(bundles().shareCount(first->bundle().get()), 3);

  EXPECT_TRUE(bundles().unload(first->bundle().get(), "runner"));
  EXPECT_TRUE(openable("QEN_Level")) << "the copy's holders keep it";
  // Both operations give the same bundle, so a share can be released through either pointer; what
  // counts is the holder name.
  EXPECT_TRUE(bundles().unload(second->bundle().get(), "loader"));
  EXPECT_TRUE(bundles().unload(second->bundle().get(), "library"));
  EXPECT_FALSE(openable("QEN_Level"));

  // One changed byte of content is another bundle, refused while the first is held.
  ASSERT_TRUE(loadAndWait(game_, "runner")->bundle());
  // Its scene names match those of the loaded bundle but its content does not, so it is not shared
  // and meets the name clash instead.
  fs::path changed =
      write("changed.bundle", {{"scenes/QEN_Level.json", kLevel + " "},
                               {"scenes/QEN_Shop.json", R"({"objects": [{"name": "Shop"}]})"}});
  log_.clear();
  EXPECT_EQ(loadAndWait(changed, "loader")->bundle(), nullptr);
  EXPECT_EQ(log_.count(LogLevel::Error), 1);
}

TEST_F(BundleManagerTest, ABundleOfAnEarlierEngineIsNotUnloadedHere) {
  auto op = loadAndWait(game_, "loader");
  std::shared_ptr<BundleSource> kept = op->bundle();
  // Resetting first destroys the old engine before the new one is built. With the assignment
  // alone, both would exist for a moment.
  engine_.reset();
  engine_ = std::make_unique<Engine>();
  // The new manager never loaded this bundle, so it has no share to release, though the holder
  // name is the same.
  EXPECT_FALSE(engine_->system<BundleManager>().unload(kept.get(), "loader"));
  EXPECT_EQ(kept->sceneNames().size(), 2u) << "the data stays readable for whoever holds it";
}

}  // namespace
}  // namespace tw
