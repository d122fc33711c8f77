// Mesh renderers, materials and lights as scene files give them: assets by
// name, inline materials, textures, the material swap, copies of templates and
// broken assets that leave the rest of the scene standing.
#include <gtest/gtest.h>

#include "engine/render/AmbientLight.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderTestData.h"
#include "engine/scene/AssetDatabase.h"
#include "engine/scene/ContentSource.h"
#include "engine/scene/GameObject.h"
#include "support/EngineFixture.h"

namespace tw::test {
namespace {

// Loads small scenes from a content folder written for each test and looks at the renderers,
// materials and lights that come out. load() writes the assets, a template and scene S, makes the
// folder the engine's main content, loads the scene and runs frames; it has to come before
// anything is looked up by name or spawned. The tests then read the components, the engine's log
// and the static lists of renderers and lights. The image made here has one opaque red and one
// half-transparent blue pixel, so that channel order and alpha both show.
std::string png2x1() {
  const uint8_t px[8] = {255, 0, 0, 255, 0, 0, 255, 128};
  return Texture::encodePng(2, 1, px);
}

class MeshRendererTest : public EngineFixture {
 protected:
  // Both arguments are pasted into JSON as they are: objects is the inside of the scene's array,
  // while extraAssets follows the last material and so has to start with a comma. A failed ASSERT
  // in here ends only this function, not the test that called it.
  void load(const std::string& objects, const std::string& extraAssets = "") {
    auto dir =
        writeContent({
            {"assets.json", R"({
          "Texture": {"rust": "textures/rust.png", "junk": "textures/junk.png"},
          "Material": {
            "red": {"color": [1, 0, 0]},
            "wreck": "materials/wreck.json",
            "glass": {"color": [1, 1, 1, 0.3], "blend": "alpha", "doubleSided": true}
            )" + extraAssets + R"(
          },
          "Mesh": {"tri": "models/tri.gltf", "broken": "models/broken.gltf"}
        })"},
            {"textures/rust.png", png2x1()},
            {"textures/junk.png", "not an image"},
            {"materials/wreck.json", R"({"color": [0.1, 0.1, 0.1, 1], "texture": "rust",
                                      "textureScale": [2, 4]})"},
            {"models/tri.gltf", triangleGltf()},
            {"models/broken.gltf", triangleGltf(9)},
            {"templates/Car.json", R"({"object": {"name": "Car", "components": [
            {"type": "MeshRenderer", "fields": {"primitive": "box",
                                                "materials": [{"asset": "red"}]}}]}})"},
            {"scenes/S.json", R"({"objects": [)" + objects + "]}"},
        });
    engine_->setMainContent(std::make_unique<FolderSource>(dir));
    // The message is built only when loading fails; it joins the log's lines, which tell why the
    // scene was refused.
    ASSERT_TRUE(engine_->loadSceneNow("S")) << [&] {
      std::string all;
      for (const auto& l : log_.lines()) all += l.text + "\n";
      return all;
    }();
    frames();
  }
  // Null when no object has this name and also when it has no MeshRenderer, so a missing object
  // does not crash the lookup.
  MeshRenderer* renderer(const std::string& name) {
    GameObject* o = engine_->findByName(name);
    return o ? o->getComponent<MeshRenderer>() : nullptr;
  }
};

TEST_F(MeshRendererTest, MaterialsAndMeshesComeByNameWithTheirLook) {
  load(R"({"name": "Crate", "position": [4, 0, 0], "scale": [2, 1, 1], "components": [
            {"type": "MeshRenderer", "fields": {"primitive": "box",
               "materials": [{"asset": "red"}, {"asset": "wreck"}]}}]},
          {"name": "Tri", "components": [
            {"type": "MeshRenderer", "fields": {"mesh": {"asset": "tri"}}}]})");
  MeshRenderer* crate = renderer("Crate");
  ASSERT_NE(crate, nullptr);
  ASSERT_NE(crate->drawnMesh(), nullptr);
  ASSERT_EQ(crate->materials.size(), 2u);
  // The file gives red three numbers only; the alpha is filled in as 1.
  EXPECT_EQ(crate->material()->color, (Color{1, 0, 0, 1}));
  const Material* wreck = crate->materials[1].get();
  EXPECT_EQ(wreck->color, (Color{0.1f, 0.1f, 0.1f, 1}));
  EXPECT_EQ(wreck->textureScale, (Vec2{2, 4}));
  ASSERT_TRUE(wreck->texture);
  EXPECT_EQ(wreck->texture->width(), 2);
  EXPECT_EQ(wreck->texture->pixel(0, 0), 0xff0000ffu);
  // A pixel is packed with red in the top byte and alpha in the lowest: blue 255 and alpha 128
  // give 0x0000ff80. This also shows that the alpha survives the PNG.
  EXPECT_EQ(wreck->texture->pixel(1, 0), 0x0000ff80u);
  // The box scaled 2 on x at x = 4.
  Bounds b = crate->worldBounds();
  // The box is 1 wide before scaling, so x runs from 4 - 1 to 4 + 1, while the unscaled y still
  // ends at 0.5.
  EXPECT_NEAR(b.min.x, 3, 1e-5);
  EXPECT_NEAR(b.max.x, 5, 1e-5);
  EXPECT_NEAR(b.max.y, 0.5f, 1e-5);

  MeshRenderer* tri = renderer("Tri");
  ASSERT_NE(tri->drawnMesh(), nullptr);
  EXPECT_EQ(tri->drawnMesh()->indices.size(), 3u);
  // No materials set: the file's own look.
  ASSERT_NE(tri->materialFor(0), nullptr);
  EXPECT_EQ(tri->materialFor(0)->color, (Color{1, 0, 0, 1}));
  EXPECT_EQ(MeshRenderer::all().size(), 2u);
  // Leaving out the materials or the mesh field is normal and must not be logged as a problem.
  EXPECT_EQ(log_.count(LogLevel::Warning) + log_.count(LogLevel::Error), 0);
}

TEST_F(MeshRendererTest, SwappingTheMaterialCoversEverySubmeshAndCopiesKeepTheirOwn) {
  // The scene's content hardly matters here; it is loaded so that the template and the source of
  // scene S can be found.
  load(R"({"name": "Spawner"})");
  GameObject* templ = engine_->templateByName("Car");
  ASSERT_NE(templ, nullptr);
  GameObject* a = engine_->spawn(templ);
  GameObject* b = engine_->spawn(templ);
  frames();
  auto* ra = a->getComponent<MeshRenderer>();
  auto* rb = b->getComponent<MeshRenderer>();
  ASSERT_EQ(ra->primitive(), "box");
  ASSERT_NE(ra->drawnMesh(), nullptr);
  std::string err;
  // The lookup returns a general asset, so the cast is needed to reach the material, and it gives
  // null for a failed lookup as well. The scene's source tells where the name is to be searched.
  auto wreck = std::dynamic_pointer_cast<Material>(
      engine_->assets().find(Material::kAssetKind, "wreck", *engine_->sourceOfScene("S"), err));
  ASSERT_NE(wreck, nullptr) << err;
  ra->materials.push_back(ra->materials[0]);  // a car of two parts
  // The second slot was added first so that this call has two to replace; a swap of slot 0 alone
  // would leave half of the car red.
  ra->setMaterial(wreck);
  EXPECT_EQ(ra->materialFor(0), wreck.get());
  EXPECT_EQ(ra->materialFor(1), wreck.get());
  // Each spawned copy needs its own material list. If the copies shared the template's, wrecking
  // one car would repaint the other.
  EXPECT_EQ(rb->material()->name(), "red");  // the other car keeps its paint
}

// A scene that names a broken asset is refused whole with one line naming the
// object, the field and what is wrong, as for any bad field; the scene that
// was loaded stays. An unknown primitive only warns: the object is not drawn.
TEST_F(MeshRendererTest, BrokenAssetsAreNamedAndRefuseTheirScene) {
  // renderer is the JSON inside the component's fields, and why is the start of the reason
  // expected after "object A: ". For a nested asset the reason runs from the outside in: field,
  // list entry, material rusty, texture junk, then what is wrong with the image.
  struct Case {
    std::string renderer, why;
  } cases[] = {
      {R"("mesh": {"asset": "broken"})",
       "field MeshRenderer.mesh: Mesh broken (models/broken.gltf): an index points past"},
      {R"("materials": [{"asset": "rusty"}])",
       "field MeshRenderer.materials: entry 0: Material rusty: texture junk: Texture junk: not an "
       "image"},
      {R"("materials": [{"asset": "bad"}])",
       "field MeshRenderer.materials: entry 0: Material bad: bad value for color"},
      {R"("materials": [{"asset": "none"}])",
       "field MeshRenderer.materials: entry 0: no Material asset named none"},
  };
  // Starts with a comma because load() puts it behind the glass material. Material rusty is sound
  // in itself and fails only through its texture, while bad fails by its own color.
  const std::string extra =
      R"(, "rusty": {"color": [1, 1, 1], "texture": "junk"}, "bad": {"color": "blue"})";
  // Each case loads the good scene again, so that none depends on what the case before it left
  // behind.
  for (const Case& c : cases) {
    load(
        R"({"name": "Keep", "components": [{"type": "MeshRenderer", "fields": {"primitive": "teapot"}}]})",
        extra);
    EXPECT_TRUE(log_.contains("unknown primitive \"teapot\""));
    ASSERT_NE(renderer("Keep"), nullptr);
    // The component exists and merely has no mesh, which is what lets the rest of the scene load.
    EXPECT_EQ(renderer("Keep")->drawnMesh(), nullptr);
    // Drops the teapot warning; otherwise the count of exactly one line below would include it.
    log_.clear();
    // Beside the first scene, in the same content folder.
    writeContent({{"scenes/Bad.json", R"({"objects": [{"name": "A", "components": [
                     {"type": "MeshRenderer", "fields": {)" +
                                          c.renderer + "}}]}]}"}});
    EXPECT_FALSE(engine_->loadSceneNow("Bad"));
    ASSERT_EQ(log_.lines().size(), 1u) << c.why;
    EXPECT_NE(log_.lines()[0].text.find("object A: " + c.why), std::string::npos)
        << log_.lines()[0].text;
    // The refused scene must not have cleared the old one on its way to failing.
    EXPECT_NE(renderer("Keep"), nullptr) << c.why;
  }
}

TEST_F(MeshRendererTest, TheSunIsTheFirstShadowCastingDirectionalLight) {
  // Lamp comes first but is passed over for its type, and Fill is passed over because it casts no
  // shadows, so the order in the file alone would give the wrong sun.
  load(R"({"name": "Lamp", "components": [{"type": "Light", "fields": {"type": 1, "range": 5}}]},
          {"name": "Fill", "components": [{"type": "Light", "fields": {"shadows": false}}]},
          {"name": "Sun", "rotation": [50, 30, 0], "components": [
             {"type": "Light", "fields": {"color": [1, 0.9, 0.8], "intensity": 1.2}}]},
          {"name": "Sky", "components": [{"type": "AmbientLight", "fields": {"seaLevel": 0}}]})");
  Light* sun = Light::sun();
  ASSERT_NE(sun, nullptr);
  EXPECT_EQ(sun->gameObject().name(), "Sun");
  EXPECT_FLOAT_EQ(sun->intensity, 1.2f);
  EXPECT_EQ(Light::all().size(), 3u);
  sun->shadows = false;
  // With no shadow caster left among the directional lights, the first directional one stands in;
  // Lamp, though earlier and still casting shadows, is not taken.
  EXPECT_EQ(Light::sun()->gameObject().name(), "Fill");
  ASSERT_NE(AmbientLight::current(), nullptr);
  EXPECT_EQ(AmbientLight::current()->seaLevel, 0);
  engine_->destroy(&sun->gameObject());
  engine_->destroy(engine_->findByName("Sky"));
  // Frames run between destroying the objects and looking at the lists, from which the lights must
  // then be gone.
  frames();
  EXPECT_EQ(Light::all().size(), 2u);
  EXPECT_EQ(AmbientLight::current(), nullptr);
}

}  // namespace
}  // namespace tw::test
