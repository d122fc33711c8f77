// The headless runner reaches the runtime's interface components and the
// camera by these exact type and field names.
#include <gtest/gtest.h>

#include "engine/runtime/EngineTypes.h"
#include "support/EngineFixture.h"

namespace tw::test {
namespace {

// Looks each type up in the type registry by its text name and checks that it can be created and
// has the listed fields and operations. Renaming one of them makes the test fail.
class RunnerNamesTest : public EngineFixture {};

TEST_F(RunnerNamesTest, TypesAndFieldsAnswerUnderTheirNames) {
  const std::pair<const char*, std::vector<const char*>> expected[] = {
      {"Text", {"text"}},
      {"Image", {"fillAmount", "sprite", "overrideSprite", "color"}},
      {"Slider", {"value", "minValue", "maxValue"}},
      {"Button", {"interactable", "onClick"}},
      {"Camera", {"fieldOfView", "nearClipPlane", "farClipPlane"}},
      {"VirtualButton", {"buttonName"}},
  };
  for (const auto& [type, fields] : expected) {
    const TypeInfo* t = TypeRegistry::instance().find(type);
    // Stops the test here, since the lines below use the pointer.
    ASSERT_NE(t, nullptr) << type;
    EXPECT_TRUE(t->create) << type << " cannot be placed on an object";
    for (const char* f : fields) EXPECT_NE(t->findField(f), nullptr) << type << "." << f;
  }
  // The loop has already ended the test if either type is missing, so these lookups need no check
  // of their own. Case counts in these names: click is lower case, Release and Press are not.
  EXPECT_NE(TypeRegistry::instance().find("Button")->findOp("click"), nullptr);
  EXPECT_NE(TypeRegistry::instance().find("VirtualButton")->findOp("Release"), nullptr);
  EXPECT_NE(TypeRegistry::instance().find("VirtualButton")->findOp("Press"), nullptr);
}

}  // namespace
}  // namespace tw::test
