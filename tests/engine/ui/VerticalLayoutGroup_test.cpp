// A container that stacks the rows made at run time.
#include "engine/ui/VerticalLayoutGroup.h"

#include <gtest/gtest.h>

#include "UiFixture.h"

namespace tw::test {
namespace {

class VerticalLayoutTest : public UiFixture {};

TEST_F(VerticalLayoutTest, ActiveChildrenStackFromTheTopAndAHiddenOneTakesNoRoom) {
  GameObject* list = makeElement("List", makeCanvas(), {600, 400});
  auto* layout = list->addComponent<VerticalLayoutGroup>();
  layout->spacing = 10;
  layout->paddingTop = 5;
  GameObject* rows[3];
  for (int k = 0; k < 3; ++k) {
    rows[k] = makeElement("Row" + std::to_string(k), list, {500, 80});
    auto* rt = rows[k]->getComponent<RectTransform>();
    rt->setAnchors({0.5f, 1}, {0.5f, 1});
    rt->setPivot({0.5f, 1});
  }
  rows[1]->setActive(false);
  frames();
  auto y = [&](int k) { return rows[k]->getComponent<RectTransform>()->anchoredPosition().y; };
  EXPECT_FLOAT_EQ(y(0), -5);
  EXPECT_FLOAT_EQ(y(2), -95);  // right under row 0: the hidden row takes no room
  rows[1]->setActive(true);
  frames();
  EXPECT_FLOAT_EQ(y(1), -95);
  EXPECT_FLOAT_EQ(y(2), -185);
}

}  // namespace
}  // namespace tw::test
