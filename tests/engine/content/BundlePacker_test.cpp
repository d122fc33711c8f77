// Choosing what goes into a bundle from a content folder.
#include "engine/content/BundlePacker.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/EngineFixture.h"

namespace tw {
namespace {

// Packs selected parts of a small content folder and checks which entries end up in the bundle.
// The fixture writes the folder; pack() runs the packer on it, builds the bundle in memory and
// parses it back, so tests look at what a reader would get. Scenes are chosen by name or prefix,
// and the templates and assets they refer to follow. A selection that refers to something the
// folder lacks must fail with a reason.
class BundlePackerTest : public test::EngineFixture {
 protected:
  // The content covers the ways in and out of a bundle: Door is used by a scene and Hinge just by
  // Door, QEN_Spawned is used by nothing but carries the prefix, and Unused has neither. QEN_logo
  // is listed without a file.
  BundlePackerTest() {
    root_ = writeContent({
        {"scenes/QEN_Level.json",
         R"({"objects": [{"template": "Door"}, {"name": "X", "components": [{"type": "T", "fields": {"s": {"asset": "boom"}}}]}]})"},
        {"scenes/QEN_Menu.json", R"({"objects": []})"},
        {"scenes/ZYR_Level.json", R"({"objects": [{"template": "ZYR_Car"}]})"},
        {"scenes/Consent.json", R"({"objects": []})"},
        {"templates/Door.json",
         R"({"object": {"name": "Door", "children": [{"template": "Hinge"}]}})"},
        {"templates/Hinge.json", R"({"object": {"name": "Hinge"}})"},
        {"templates/QEN_Spawned.json", R"({"object": {"name": "ByCode"}})"},
        {"templates/ZYR_Car.json", R"({"object": {"name": "Car"}})"},
        {"templates/Unused.json", R"({"object": {"name": "Unused"}})"},
        {"assets.json",
         R"({"AudioClip": {"boom": "sounds/boom.wav", "QEN_tick": "sounds/tick.wav", "other": "sounds/o.wav"},
                            "Sprite": {"QEN_logo": null}})"},
        {"sounds/boom.wav", "BOOM"},
        {"sounds/tick.wav", "TICK"},
        {"sounds/o.wav", "O"},
    });
  }
  // Gives nullopt when packing fails, filling err; report is filled just on success. The selection
  // is taken by value because its content folder is overwritten with root_, so callers leave that
  // out.
  std::optional<BundleImage> pack(PackSelection sel, PackReport* report = nullptr,
                                  std::string* err = nullptr) {
    sel.contentFolder = root_;
    BundleWriter w;
    PackReport r;
    std::string e;
    if (!packBundle(sel, w, r, e)) {
      if (err) *err = e;
      return std::nullopt;
    }
    if (report) *report = r;
    auto img = BundleImage::parse(w.build(), e);
    EXPECT_TRUE(img) << e;
    return img;
  }
  // Names keep the order of the bundle's entries, so the comparisons below also pin that order.
  std::vector<std::string> names(const BundleImage& img) {
    std::vector<std::string> out;
    for (auto& e : img.entries()) out.push_back(e.name);
    return out;
  }
  std::string root_;
};

TEST_F(BundlePackerTest, APrefixTakesItsScenesWithWhatTheyUse) {
  PackReport report;
  // The second list picks scenes by exact name, the third by prefix.
  auto img = pack({{}, {}, {"QEN_"}}, &report);
  ASSERT_TRUE(img);
  // QEN_Level brings in Door, Door brings in Hinge, and the boom reference brings in its sound.
  // QEN_Spawned and tick.wav come through the prefix of their own names, while Unused and o.wav
  // stay out.
  EXPECT_EQ(names(*img), (std::vector<std::string>{
                             "assets.json", "scenes/QEN_Level.json", "scenes/QEN_Menu.json",
                             "sounds/boom.wav", "sounds/tick.wav", "templates/Door.json",
                             "templates/Hinge.json", "templates/QEN_Spawned.json"}));
  EXPECT_EQ(report.scenes, (std::vector<std::string>{"QEN_Level", "QEN_Menu"}));
  // The packed list is cut down to the chosen assets, so "other" is gone. QEN_logo keeps its null
  // path and adds no file. Comparing parsed JSON ignores spacing and key order.
  auto assets = nlohmann::json::parse(img->bytes(*img->find("assets.json")));
  EXPECT_EQ(assets, nlohmann::json::parse(
                        R"({"AudioClip": {"boom": "sounds/boom.wav", "QEN_tick": "sounds/tick.wav"},
                                              "Sprite": {"QEN_logo": null}})"));
  EXPECT_EQ(img->bytes(*img->find("sounds/boom.wav")), "BOOM");
}

TEST_F(BundlePackerTest, EveryTemplateAndAssetOnRequest) {
  // The two flags widen templates and assets but not scenes, so ZYR_Level is still the only scene
  // packed.
  PackSelection sel{{}, {"ZYR_Level"}, {}};
  sel.allTemplates = true;
  sel.allAssets = true;
  auto img = pack(sel);
  ASSERT_TRUE(img);
  EXPECT_EQ(names(*img),
            (std::vector<std::string>{"assets.json", "scenes/ZYR_Level.json", "sounds/boom.wav",
                                      "sounds/o.wav", "sounds/tick.wav", "templates/Door.json",
                                      "templates/Hinge.json", "templates/QEN_Spawned.json",
                                      "templates/Unused.json", "templates/ZYR_Car.json"}));
  auto assets = nlohmann::json::parse(img->bytes(*img->find("assets.json")));
  EXPECT_EQ(assets["AudioClip"].size(), 3u);
  EXPECT_TRUE(assets["Sprite"].contains("QEN_logo"));
}

TEST_F(BundlePackerTest, ScenesByNameAndNoMatchAtAll) {
  auto byName = pack({{}, {"ZYR_Level"}, {}});
  ASSERT_TRUE(byName);
  // This scene refers to no asset, so the bundle has no assets.json at all.
  EXPECT_EQ(names(*byName),
            (std::vector<std::string>{"scenes/ZYR_Level.json", "templates/ZYR_Car.json"}));
  PackReport report;
  // A prefix that matches nothing gives an empty bundle, not an error, unlike a missing scene
  // asked for by name in the next test.
  auto none = pack({{}, {}, {"NOPE_"}}, &report);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->entries().empty());
  EXPECT_TRUE(report.scenes.empty());
}

TEST_F(BundlePackerTest, ReferencesTheFolderCannotSatisfyFail) {
  // The first row writes no content and asks for a scene by name. In the last row the asset
  // reference sits directly on the object, not in a component field, and must still be followed to
  // the list entry whose file is absent.
  struct Case {
    std::vector<std::pair<std::string, std::string>> files;
    PackSelection sel;
    const char* reason;
  } cases[] = {
      {{}, {{}, {"Missing"}, {}}, "scene Missing is not in"},
      {{{"scenes/QEN_Bad.json", R"({"objects": [{"template": "Ghost"}]})"}},
       {{}, {}, {"QEN_"}},
       "template Ghost"},
      {{{"scenes/QEN_Bad.json", "{oops"}}, {{}, {}, {"QEN_"}}, "is not a scene"},
      {{{"scenes/QEN_Bad.json", R"({"objects": [{"template": "../escape"}]})"}},
       {{}, {}, {"QEN_"}},
       "template ../escape"},
      {{{"scenes/QEN_Bad.json", R"({"objects": [{"asset": "lost"}]})"},
        {"assets.json", R"({"AudioClip": {"lost": "gone.wav"}})"}},
       {{}, {}, {"QEN_"}},
       "names gone.wav, which cannot be read"},
  };
  int n = 0;
  for (auto& c : cases) {
    // Each case in a folder of its own under the fixture's temp folder.
    std::string sub = "case" + std::to_string(n++);
    std::vector<std::pair<std::string, std::string>> files;
    for (auto& [path, text] : c.files) files.emplace_back(sub + "/" + path, text);
    // Makes the folder exist even for the case that has no files.
    files.emplace_back(sub + "/.keep", "");
    // pack() reads root_, so this points it away from the fixture's own content, whose scenes and
    // assets.json would otherwise mix with the case's.
    root_ = writeContent(files) + "/" + sub;
    std::string err;
    EXPECT_FALSE(pack(c.sel, nullptr, &err)) << c.reason;
    EXPECT_NE(err.find(c.reason), std::string::npos) << err;
  }
}

}  // namespace
}  // namespace tw
