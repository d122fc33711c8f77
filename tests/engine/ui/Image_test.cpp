// Image fill amounts and sprites, set by code and through reflection.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/scene/AssetDatabase.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "tests/engine/ui/UiFixture.h"

namespace tw::test {
namespace {

// Checks that Image keeps its fill amount between 0 and 1 whichever way it is written, and that an
// override sprite wins over the normal one. Values arrive through setFillAmount or from scene
// fields, and are read back through getters, public fields and reflection.
class ImageTest : public UiFixture {};

struct FillCase {
  float input, expected;
};

class ImageFillTest : public ImageTest, public ::testing::WithParamInterface<FillCase> {};

TEST_P(ImageFillTest, FillAmountIsClampedToZeroOne) {
  auto* img = makeElement("Bar", makeCanvas(), {100, 10})->getComponent<Image>();
  // A known starting value that differs from both bounds, so the not-a-number case can show that
  // the old amount was kept.
  img->setFillAmount(0.5f);
  img->setFillAmount(GetParam().input);
  EXPECT_FLOAT_EQ(img->fillAmount(), GetParam().expected);
}

constexpr float kInf = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P(Cases, ImageFillTest,
                         ::testing::Values(FillCase{0.25f, 0.25f}, FillCase{0, 0}, FillCase{1, 1},
                                           FillCase{1.5f, 1}, FillCase{-0.1f, 0}, FillCase{kInf, 1},
                                           FillCase{-kInf, 0},
                                           // Not a number: left as it was.
                                           FillCase{std::nanf(""), 0.5f}));

TEST_F(ImageTest, HealthBarLoweredPastEmptyStaysEmpty) {
  auto* img = makeElement("Health", makeCanvas(), {100, 10})->getComponent<Image>();
  // Five hits take off 1.5 in all, more than the whole range, so the later ones push below zero
  // and must be clamped there.
  for (int hit = 0; hit < 5; ++hit) img->setFillAmount(img->fillAmount() - 0.3f);
  EXPECT_EQ(img->fillAmount(), 0);
}

TEST_F(ImageTest, SceneFieldsAndOverrideSprite) {
  // The fillAmount of 3 is out of range on purpose and must end as 1, just as through the setter.
  // The enum fields are written as numbers: imageType 3 reads back as Filled and alignment 4 as
  // MiddleCenter.
  loadScene(R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Gun", "components": [
      {"type": "Image", "fields": {"sprite": {"asset": "gun1"}, "fillAmount": 3,
                                   "color": [1, 0, 0, 0.5], "imageType": 3}},
      {"type": "Text", "fields": {"text": "Cash: 500", "fontSize": 30, "alignment": 4}}]}]}]})",
            {{"assets.json", R"({"Sprite": {"gun1": null}})"}});
  GameObject* gun = engine_->findByPath("Canvas/Gun");
  ASSERT_NE(gun, nullptr);
  auto* img = gun->getComponent<Image>();
  EXPECT_EQ(img->sprite.name(), "gun1");
  EXPECT_FLOAT_EQ(img->fillAmount(), 1);
  EXPECT_EQ(img->imageType, Image::Type::Filled);
  EXPECT_EQ(img->color, (Color{1, 0, 0, 0.5f}));
  // With no override set, the active sprite is the one from the scene.
  EXPECT_EQ(img->activeSprite().name(), "gun1");
  img->overrideSprite = std::make_shared<Sprite>("gun1_locked");
  EXPECT_EQ(img->activeSprite().name(), "gun1_locked");
  // Reflection gives a sprite as its asset name, even for one made in code and not listed in
  // assets.json.
  EXPECT_EQ(img->type()->findField("overrideSprite")->get(img), json("gun1_locked"));
  auto* text = gun->getComponent<Text>();
  EXPECT_EQ(text->text, "Cash: 500");
  EXPECT_EQ(text->alignment, TextAnchor::MiddleCenter);
}

}  // namespace
}  // namespace tw::test
