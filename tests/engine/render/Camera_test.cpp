// The camera's projections between world and screen, and finding the main
// camera.
#include <gtest/gtest.h>

#include "engine/core/Screen.h"
#include "engine/render/Camera.h"
#include "support/EngineFixture.h"

namespace tw::test {
namespace {

// Puts cameras on new objects through make() and checks which one counts as the main camera, then
// that world points, screen points and rays agree with each other. The expected pixels rest on the
// 1280 x 720 screen that Screen::reset() leaves, with (0, 0) at the bottom left and z as the
// distance in front of the camera. The screen is static state, so the fixture resets it before and
// after each test.
class CameraTest : public EngineFixture {
 protected:
  CameraTest() { Screen::reset(); }
  ~CameraTest() override { Screen::reset(); }
  Camera* make(const std::string& name, const std::string& tag = "Untagged") {
    GameObject* o = engine_->createObject(name);
    o->setTag(tag);
    return o->addComponent<Camera>();
  }
};

TEST_F(CameraTest, MainCameraIsTheFirstEnabledOneTaggedSo) {
  EXPECT_EQ(Camera::main(), nullptr);
  Camera* side = make("Side");
  Camera* a = make("A", "MainCamera");
  Camera* b = make("B", "MainCamera");
  EXPECT_EQ(Camera::main(), a);
  a->setEnabled(false);
  EXPECT_EQ(Camera::main(), b);
  b->gameObject().setActive(false);
  EXPECT_EQ(Camera::main(), nullptr);
  a->setEnabled(true);  // enabled again: now after the others
  EXPECT_EQ(Camera::main(), a);
  engine_->destroy(&a->gameObject());
  frames();
  EXPECT_EQ(Camera::main(), nullptr);
  // Only Side is left: A is destroyed, and B sits on an inactive object, which takes its camera
  // off this list too.
  EXPECT_EQ(Camera::allCameras().size(), 1u);
  EXPECT_EQ(Camera::allCameras()[0].get(), side);
}

TEST_F(CameraTest, ScreenPointsOfAPerspectiveCamera) {
  Camera* cam = make("Cam", "MainCamera");
  cam->fieldOfView = 90;  // at distance d the view is 2d high
  cam->transform().setPosition({0, 1, -10});
  // Last case: 20 in front of the camera the view reaches 20 above its axis, so a point 5 above it
  // lands at 360 + 360 * 5 / 20 = 450.
  struct Case {
    Vec3 world, screen;
  } cases[] = {
      {{0, 1, 0}, {640, 360, 10}},
      {{0, 11, 0}, {640, 720, 10}},                    // the top edge
      {{-10 * 1280.0f / 720.0f, 1, 0}, {0, 360, 10}},  // the left edge
      {{0, 6, 10}, {640, 450, 20}},
  };
  for (const Case& c : cases) {
    Vec3 s = cam->worldToScreenPoint(c.world);
    EXPECT_NEAR(s.x, c.screen.x, 1e-2);
    EXPECT_NEAR(s.y, c.screen.y, 1e-2);
    EXPECT_NEAR(s.z, c.screen.z, 1e-4);
    // The distance in s.z is needed to come back, as a pixel alone stands for a whole ray.
    Vec3 back = cam->screenToWorldPoint(s);
    EXPECT_NEAR(back.x, c.world.x, 1e-3);
    EXPECT_NEAR(back.y, c.world.y, 1e-3);
    EXPECT_NEAR(back.z, c.world.z, 1e-3);
  }
}

TEST_F(CameraTest, TurnedCameraAndRays) {
  Camera* cam = make("Cam");
  cam->transform().setEulerAngles({0, 90, 0});  // looks along +x
  Vec3 s = cam->worldToScreenPoint({5, 0, 0});
  EXPECT_NEAR(s.x, 640, 1e-3);
  EXPECT_NEAR(s.z, 5, 1e-4);
  // A point to the camera's right (world -z) lands right of centre.
  EXPECT_GT(cam->worldToScreenPoint({5, 0, -1}).x, 640);
  ScreenRay r = cam->screenPointToRay({640, 360});
  EXPECT_NEAR(r.direction.x, 1, 1e-5);
  // The ray starts on the near plane, not at the camera itself, which stands at the origin.
  EXPECT_NEAR(r.origin.x, cam->nearClipPlane, 1e-5);
}

TEST_F(CameraTest, OrthographicCameraIgnoresDistance) {
  Camera* cam = make("Map");
  cam->orthographic = true;
  cam->orthographicSize = 10;
  // orthographicSize is half the view's height, so y = 10 is the top edge at either distance.
  for (float z : {1.0f, 50.0f}) {
    Vec3 s = cam->worldToScreenPoint({0, 10, z});
    EXPECT_NEAR(s.y, 720, 1e-3);
    EXPECT_NEAR(s.x, 640, 1e-3);
  }
  EXPECT_NEAR(cam->screenPointToRay({0, 0}).direction.z, 1, 1e-6);
}

}  // namespace
}  // namespace tw::test
