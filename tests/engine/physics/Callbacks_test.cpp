// Trigger and contact callbacks: which pairs report, enter on the first step
// of a touch, stay on every step of it, exit on the first step without it,
// also when a shape or object leaves the world.
#include "PhysicsFixture.h"

namespace tw::test {
namespace {

using Lines = std::vector<std::string>;

class CallbacksTest : public PhysicsFixture {};

// A mover slides along x through a 1 m cube at the origin, 0.3 m a step,
// from −2: a ball of radius 0.25 overlaps the cube from the 5th step to the
// 9th.
struct PassCase {
  const char* name;
  bool moverBody, moverKinematic, moverTrigger, zoneTrigger;
  bool reports;
  const char* kind;  // "trigger" or "contact"
};

TEST_F(CallbacksTest, WhichPairsReportAndWhen) {
  const PassCase cases[] = {
      {"kinematic body through a static trigger", true, true, false, true, true, "trigger"},
      {"static shape through a static trigger", false, false, false, true, false, "trigger"},
      {"kinematic trigger through a static shape", true, true, true, false, true, "trigger"},
      {"static trigger through a static trigger", false, false, true, true, false, "trigger"},
      {"kinematic trigger through a static trigger", true, true, true, true, true, "trigger"},
      {"kinematic body through a static shape", true, true, false, false, false, "contact"},
      {"weightless dynamic body through a static trigger", true, false, false, true, true,
       "trigger"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GameObject* zone = object("Zone");
    box(zone, {1, 1, 1}, c.zoneTrigger);
    listen(zone);
    GameObject* mover = object("Mover", {-2, 0, 0});
    sphere(mover, 0.25f, c.moverTrigger);
    Rigidbody* b = c.moverBody ? body(mover, c.moverKinematic, false) : nullptr;
    listen(mover);
    frames();
    take();
    std::vector<Lines> perStep;
    for (int k = 1; k <= 12; ++k) {
      if (b && !c.moverKinematic) {
        b->teleport({-2 + 0.3f * static_cast<float>(k), 0, 0});
      } else {
        mover->transform().setPosition({-2 + 0.3f * static_cast<float>(k), 0, 0});
      }
      frames();
      perStep.push_back(take());
    }
    std::string k = c.kind;
    for (int step = 1; step <= 12; ++step) {
      const char* what = nullptr;
      if (step == 5) what = "-enter";
      if (step > 5 && step <= 9) what = "-stay";
      if (step == 10) what = "-exit";
      Lines want;
      if (c.reports && what) want = {"Zone " + k + what + " Mover", "Mover " + k + what + " Zone"};
      std::sort(want.begin(), want.end());
      Lines got = perStep[static_cast<size_t>(step - 1)];
      std::sort(got.begin(), got.end());
      EXPECT_EQ(got, want) << "step " << step;
    }
    engine_->destroy(zone);
    engine_->destroy(mover);
    frames();
    take();
  }
}

TEST_F(CallbacksTest, RestingContactStaysThroughSleep) {
  GameObject* floor = object("Floor", {0, -0.5f, 0});
  box(floor, {20, 1, 20});
  GameObject* ball = object("Ball", {0, 1.5f, 0});
  sphere(ball, 0.5f);
  Rigidbody* b = body(ball);
  listen(ball);
  listen(floor);
  // A static trigger the ball comes to rest in keeps hearing it too.
  GameObject* zone = object("Zone", {0, 1, 0});
  box(zone, {3, 2, 3}, true);
  int enters = 0, stays = 0, exits = 0, stepsSinceEnter = 0, zoneStays = 0;
  for (int i = 0; i < 400; ++i) {
    frames();
    Lines l = take();
    if (enters) ++stepsSinceEnter;
    for (auto& s : l) {
      if (s == "Ball contact-enter Floor") ++enters;
      if (s == "Ball contact-stay Floor") ++stays;
      if (s.find("exit") != std::string::npos) ++exits;
      if (s == "Ball trigger-stay Zone") ++zoneStays;
    }
    if (enters && i < 399) {
      ASSERT_GE(static_cast<int>(l.size()), 3) << "step " << i;
    }
  }
  EXPECT_EQ(enters, 1);
  EXPECT_EQ(zoneStays, 399);
  EXPECT_EQ(exits, 0);
  EXPECT_EQ(stays, stepsSinceEnter);
  EXPECT_TRUE(b->isSleeping()) << "at rest for several seconds";
  EXPECT_NEAR(ball->transform().position().y, 0.5f, 0.02f);
  // The floor hears the ball with the normal pointing at itself, the ball the
  // other way.
  auto* rec = ball->getComponent<CallbackRecorder>();
  ASSERT_GE(rec->lastContact.pointCount, 1);
  EXPECT_NEAR(rec->lastContact.points[0].normal.y, 1, 1e-3f);
  EXPECT_EQ(rec->lastContact.otherObject, floor);
  EXPECT_EQ(rec->lastContact.otherRigidbody, nullptr);
  auto* frec = floor->getComponent<CallbackRecorder>();
  ASSERT_GE(frec->lastContact.pointCount, 1);
  EXPECT_NEAR(frec->lastContact.points[0].normal.y, -1, 1e-3f);
  EXPECT_EQ(frec->lastContact.otherRigidbody, b);
}

TEST_F(CallbacksTest, ImpactReportsTheSpeedItHitWith) {
  GameObject* floor = object("Floor", {0, -0.5f, 0});
  box(floor, {20, 1, 20});
  GameObject* ball = object("Ball", {0, 0.7f, 0});
  sphere(ball, 0.5f);
  Rigidbody* b = body(ball, false, false);
  b->setVelocity({0, -5, 0});
  auto* rec = listen(ball);
  for (int i = 0; i < 10 && take().empty(); ++i) frames();
  EXPECT_NEAR(rec->lastContact.relativeVelocity.y, -5, 0.05f);
}

// A kinematic ball rests inside a static trigger cube; then one of them goes.
struct LeaveCase {
  const char* name;
  void (*leave)(Engine&, GameObject* zone, GameObject* mover);
  Lines wantNextStep;  // sorted
};

TEST_F(CallbacksTest, ExitWhenAShapeOrObjectLeaves) {
  const LeaveCase cases[] = {
      {"zone shape disabled",
       [](Engine&, GameObject* z, GameObject*) {
         z->getComponent<BoxCollider>()->setEnabled(false);
       },
       {"Mover trigger-exit Zone", "Zone trigger-exit Mover"}},
      {"mover shape disabled",
       [](Engine&, GameObject*, GameObject* m) {
         m->getComponent<SphereCollider>()->setEnabled(false);
       },
       {"Mover trigger-exit Zone", "Zone trigger-exit Mover"}},
      {"zone object deactivated",
       [](Engine&, GameObject* z, GameObject*) { z->setActive(false); },
       {"Mover trigger-exit Zone", "Zone trigger-exit Mover"}},
      {"mover body disabled: its shape turns static",
       [](Engine&, GameObject*, GameObject* m) { m->getComponent<Rigidbody>()->setEnabled(false); },
       {"Mover trigger-exit Zone", "Zone trigger-exit Mover"}},
      {"mover destroyed",
       [](Engine& e, GameObject*, GameObject* m) { e.destroy(m); },
       {"Zone trigger-exit Mover"}},
      {"zone destroyed",
       [](Engine& e, GameObject* z, GameObject*) { e.destroy(z); },
       {"Mover trigger-exit Zone"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GameObject* zone = object("Zone");
    box(zone, {1, 1, 1}, true);
    listen(zone);
    GameObject* mover = object("Mover", {0.2f, 0, 0});
    sphere(mover, 0.25f);
    body(mover, true);
    listen(mover);
    frames(3);
    Lines entered = withoutStays(take());
    std::sort(entered.begin(), entered.end());
    EXPECT_EQ(entered, (Lines{"Mover trigger-enter Zone", "Zone trigger-enter Mover"}));
    Ref<GameObject> zoneRef = zone, moverRef = mover;
    c.leave(*engine_, zone, mover);
    EXPECT_TRUE(take().empty()) << "exits wait for the step";
    frames();
    Lines got = take();
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.wantNextStep);
    frames(3);
    EXPECT_TRUE(take().empty()) << "one exit only";
    for (GameObject* o : {zoneRef.get(), moverRef.get()})
      if (o && !o->destroyMarked()) engine_->destroy(o);
    frames();
    take();
  }
}

TEST_F(CallbacksTest, ReenabledShapeEntersAgain) {
  GameObject* zone = object("Zone");
  auto* shape = box(zone, {1, 1, 1}, true);
  GameObject* mover = object("Mover");
  sphere(mover, 0.25f);
  body(mover, true);
  listen(mover);
  frames(2);
  take();
  shape->setEnabled(false);
  frames(2);
  EXPECT_EQ(take(), (Lines{"Mover trigger-exit Zone"}));
  shape->setEnabled(true);
  frames();
  EXPECT_EQ(take(), (Lines{"Mover trigger-enter Zone"}));
}

TEST_F(CallbacksTest, DestroyedAtTheEndOfTheFrameStillSendsExits) {
  GameObject* zone = object("Zone");
  box(zone, {1, 1, 1}, true);
  listen(zone);
  GameObject* mover = object("Mover");
  sphere(mover, 0.25f);
  body(mover, true);
  frames(2);
  take();
  engine_->destroy(mover, 0.03);  // due in the second frame from now, at its end
  frames();
  Lines first = withoutStays(take());
  EXPECT_TRUE(first.empty());
  frames();
  // The step of that frame still saw it; its end removed it, and the exit
  // went out then rather than to a shape that no longer exists.
  EXPECT_EQ(withoutStays(take()), (Lines{"Zone trigger-exit Mover"}));
  frames(2);
  EXPECT_TRUE(take().empty());
}

TEST_F(CallbacksTest, ShapesOnChildrenReportToTheBodyToo) {
  GameObject* zone = object("Zone");
  box(zone, {1, 1, 1}, true);
  GameObject* car = object("Car", {-3, 0, 0});
  body(car, true);
  listen(car);
  GameObject* bumper = object("Bumper", {-3, 0, 0}, car);
  sphere(bumper, 0.25f);
  listen(bumper);
  frames();
  car->transform().setPosition({0, 0, 0});
  frames();
  Lines got = take();
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (Lines{"Bumper trigger-enter Zone", "Car trigger-enter Zone"}));
  EXPECT_EQ(bumper->getComponent<SphereCollider>()->attachedRigidbody(),
            car->getComponent<Rigidbody>());
}

TEST_F(CallbacksTest, TheBodyHearsTheExitOfAChildShapeThatGoes) {
  // Deactivated or destroyed: either way the car has left the zone.
  for (bool destroy : {false, true}) {
    SCOPED_TRACE(destroy ? "destroyed" : "deactivated");
    GameObject* zone = object("Zone");
    box(zone, {1, 1, 1}, true);
    GameObject* car = object("Car", {-3, 0, 0});
    body(car, true);
    listen(car);
    GameObject* bumper = object("Bumper", {-3, 0, 0}, car);
    sphere(bumper, 0.25f);
    frames();
    car->transform().setPosition({0, 0, 0});
    frames();
    EXPECT_EQ(withoutStays(take()), (Lines{"Car trigger-enter Zone"}));
    if (destroy) {
      engine_->destroy(bumper);
    } else {
      bumper->setActive(false);
    }
    frames(3);
    EXPECT_EQ(withoutStays(take()), (Lines{"Car trigger-exit Zone"}));
    engine_->destroy(zone);
    engine_->destroy(car);
    frames();
    take();
  }
}

// Counts the calls it gets; a call after its destruction is a fault.
class ExitCounter : public Component {
 public:
  static inline int exits = 0;
  void onTriggerExit(Collider&) override { ++exits; }
  TW_REFLECT(ExitCounter, Component) {}
};

TEST_F(CallbacksTest, AListenerDestroyedBeforeAQueuedExitGoesOutHearsNothing) {
  TW_REGISTER(ExitCounter);
  GameObject* zone = object("Zone");
  box(zone, {1, 1, 1}, true);
  auto* counter = zone->addComponent<ExitCounter>();
  listen(zone);
  GameObject* mover = object("Mover");
  sphere(mover, 0.25f);
  body(mover, true);
  frames(3);
  // With no step in between (a paused game): the mover's exit is queued,
  // then the listener and the mover are destroyed at the end of one frame,
  // the listener first.
  engine_->time().setTimeScale(0);
  frames();
  take();
  mover->setActive(false);
  engine_->destroy(counter);
  engine_->destroy(mover);
  ExitCounter::exits = 0;
  frames();
  EXPECT_EQ(ExitCounter::exits, 0);
  EXPECT_EQ(withoutStays(take()), (Lines{"Zone trigger-exit Mover"}));  // the fixture's listener still hears
}

// A component that acts on what it hears: spawns, destroys, disables.
class Reactor : public Component {
 public:
  int mode = 0;
  void onTriggerEnter(Collider& other) override {
    Engine& e = engine();
    if (mode == 0) {
      e.destroy(&other.gameObject());
    } else if (mode == 1) {
      GameObject* o = e.createObject("Spawned");
      o->transform().setPosition(transform().position());
      o->addComponent<SphereCollider>()->radius = 0.1f;
      o->addComponent<test::CallbackRecorder>();
    } else {
      other.setEnabled(false);
    }
  }
  TW_REFLECT(Reactor, Component) { TW_FIELD(mode); }
};

TEST_F(CallbacksTest, CallbacksMaySpawnDestroyAndDisable) {
  TW_REGISTER(Reactor);
  for (int mode = 0; mode < 3; ++mode) {
    SCOPED_TRACE(mode);
    GameObject* zone = object("Zone");
    box(zone, {1, 1, 1}, true);
    zone->addComponent<Reactor>()->mode = mode;
    GameObject* a = object("A");
    sphere(a, 0.25f);
    body(a, true);
    listen(a);
    GameObject* b = object("B");
    sphere(b, 0.25f);
    body(b, true);
    listen(b);
    Ref<GameObject> aRef = a;
    frames(3);
    Lines got = take();
    // Whatever the reactor did, each mover heard the zone enter once, and
    // an exit only when it was taken out.
    for (const char* m : {"A", "B"}) {
      std::string me = m;
      int enters = static_cast<int>(std::count(got.begin(), got.end(), me + " trigger-enter Zone"));
      int exits = static_cast<int>(std::count(got.begin(), got.end(), me + " trigger-exit Zone"));
      if (mode == 0) {
        // Destroyed from the zone's callback before or after hearing it.
        EXPECT_LE(enters, 1) << me;
        EXPECT_EQ(exits, 0) << me;
      } else {
        EXPECT_EQ(enters, 1) << me;
        EXPECT_EQ(exits, mode == 2 ? 1 : 0) << me;
      }
    }
    if (mode == 0) {
      EXPECT_FALSE(aRef.alive()) << "destroyed by the zone";
    }
    engine_->forEachObject([&](GameObject& o) { engine_->destroy(&o); });
    frames();
    take();
  }
}

TEST_F(CallbacksTest, TriggersComeBeforeContactsInAStep) {
  GameObject* floor = object("Floor", {0, -0.5f, 0});
  box(floor, {20, 1, 20});
  GameObject* zone = object("Zone", {0, 0.5f, 0});
  box(zone, {4, 1, 4}, true);
  GameObject* ball = object("Ball", {0, 0.49f, 0});
  sphere(ball, 0.5f);
  body(ball);
  listen(ball);
  frames();
  Lines got = take();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], "Ball trigger-enter Zone");
  EXPECT_EQ(got[1], "Ball contact-enter Floor");
}

TEST_F(CallbacksTest, LayerMatrixKeepsPairsApart) {
  world->setLayerCollision(3, 4, false);
  GameObject* zone = object("Zone");
  zone->setLayer(3);
  box(zone, {1, 1, 1}, true);
  GameObject* mover = object("Mover");
  mover->setLayer(4);
  sphere(mover, 0.25f);
  body(mover, true);
  listen(mover);
  frames(2);
  EXPECT_TRUE(take().empty());
  world->setLayerCollision(3, 4, true);
  frames();
  EXPECT_EQ(take(), (Lines{"Mover trigger-enter Zone"}));
  mover->setLayer(3);  // layers 3 and 3 still collide
  frames();
  EXPECT_EQ(take(), (Lines{"Mover trigger-stay Zone"}));
}

}  // namespace
}  // namespace tw::test

namespace tw::test {
namespace {

TEST_F(CallbacksTest, TriggerShapesOfBodiesFollowThem) {
  GameObject* floor = object("Floor", {0, -0.5f, 0});
  box(floor, {20, 1, 20});
  // A body with nothing but a trigger falls through the floor, overlapping
  // it on the way.
  GameObject* ghost = object("Ghost", {-5, 1, 0});
  sphere(ghost, 0.25f, true);
  body(ghost);
  listen(ghost);
  // A body with a solid shape lands; the trigger on its child rides along
  // and overlaps a zone that sits on the floor under it.
  GameObject* crate = object("Crate", {5, 1, 0});
  box(crate, {1, 1, 1});
  body(crate);
  GameObject* sensor = object("Sensor", {5, 0.3f, 0}, crate);
  sphere(sensor, 0.2f, true);
  listen(crate);
  GameObject* pad = object("Pad", {5, -0.15f, 0});
  box(pad, {0.4f, 0.1f, 0.4f}, true);
  Lines all;
  for (int i = 0; i < 150; ++i) {
    frames();
    for (auto& l : withoutStays(take())) all.push_back(l);
  }
  // The sensor hangs 0.9 m below the crate's centre: it reaches the floor
  // and the pad before the crate lands; the ghost, 0.75 m up, comes later
  // and never touches anything.
  EXPECT_EQ(all, (Lines{"Crate trigger-enter Floor", "Crate trigger-enter Pad",
                        "Crate contact-enter Floor", "Ghost trigger-enter Floor",
                        "Ghost trigger-exit Floor"}));
  EXPECT_LT(ghost->transform().position().y, -5);
  EXPECT_NEAR(crate->transform().position().y, 0.5f, 0.02f);
  EXPECT_NEAR(sensor->transform().position().y, -0.2f, 0.02f);
}

}  // namespace
}  // namespace tw::test

namespace tw::test {
namespace {

TEST_F(CallbacksTest, ListenersAddedOrRemovedLaterAreHeard) {
  GameObject* zone = object("Zone");
  box(zone, {1, 1, 1}, true);
  GameObject* mover = object("Mover");
  sphere(mover, 0.25f);
  body(mover, true);
  frames(2);
  EXPECT_TRUE(take().empty()) << "nobody listens";
  CallbackRecorder* rec = listen(mover);
  frames();
  EXPECT_EQ(take(), (Lines{"Mover trigger-stay Zone"})) << "joins an overlap already going on";
  listen(zone);
  frames();
  Lines got = take();
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (Lines{"Mover trigger-stay Zone", "Zone trigger-stay Mover"}));
  engine_->destroy(rec);
  frames();  // destroyed at the end of this frame
  take();
  frames();
  EXPECT_EQ(take(), (Lines{"Zone trigger-stay Mover"}));
}

}  // namespace
}  // namespace tw::test
