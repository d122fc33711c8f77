// Scene files with errors, and templates: what a spawn copies and where it goes.
#include <functional>

#include <gtest/gtest.h>

#include "engine/core/AppSettings.h"
#include "engine/runtime/Engine.h"
#include "support/Probe.h"

namespace tw {
namespace {

using Lines = std::vector<std::string>;
using test::Probe;

// Writes small scene and template files, lets the engine read them and checks what it makes of
// them. The refusal tests open a good scene, ask for a bad one and expect a single error line
// while the good scene runs on; one table holds files with mistakes, another holds files of
// excessive depth or size. The template tests spawn copies and check names, poses, hook order and
// where references inside the copied tree point. Both groups install their files through
// setMainContent before the first load.
const char* const kGood = R"({"objects": [{"name": "Keeper", "components": [{"type": "Probe"}]}]})";

struct BadFile {
  const char* what;
  const char* text;
  // Every piece must appear in the one error line (the file name always must).
  std::vector<std::string> mentions;
};

using Files = std::vector<std::pair<std::string, std::string>>;

class SceneRefusal : public test::ProbeFixture {
 protected:
  // Opens Good, then asks for Bad: one error line naming Bad.json and every
  // mention, nothing of Bad created, Good runs on.
  void expectRefused(Files files, const std::vector<std::string>& mentions, const char* what) {
    // The list is taken by value so that the good scene can be added to whatever files the case
    // brings.
    files.emplace_back("scenes/Good.json", kGood);
    engine_->setMainContent(std::make_unique<FolderSource>(writeContent(files)));
    ASSERT_TRUE(engine_->loadSceneNow("Good"));
    frames();
    // A Ref instead of a pointer, so that the check at the end can tell whether the object was
    // destroyed in between.
    Ref<GameObject> keeper(engine_->findByName("Keeper"));
    // From here on the log belongs to the bad scene alone. The take() below also drops Keeper's
    // own create line, which would otherwise trip the search for "create" at the end.
    log_.clear();
    take();
    // Asking succeeds because the file exists. Its contents are read when the load takes effect in
    // a later frame, so the error shows up after frames(), not here.
    EXPECT_TRUE(engine_->loadScene("Bad"));
    frames(2);
    // Exactly one line of any level is allowed, so a warning next to the error fails the test too.
    // It is an ASSERT because the next line reads entry 0.
    ASSERT_EQ(log_.lines().size(), 1u) << what;
    const std::string& line = log_.lines()[0].text;
    EXPECT_EQ(log_.lines()[0].level, LogLevel::Error);
    EXPECT_NE(line.find("Bad.json"), std::string::npos) << line.substr(0, 300);
    for (const std::string& m : mentions)
      EXPECT_NE(line.find(m), std::string::npos) << m << " in: " << line.substr(0, 300);
    EXPECT_EQ(engine_->activeScene()->name(), "Good");
    EXPECT_TRUE(keeper.alive());
    Lines l = take();
    // Keeper's Probe may go on noting its per-frame hooks, so the log need not be empty; just a
    // create line would betray an object from the bad scene. l.front() is evaluated on failure
    // alone, and then at least one line exists.
    EXPECT_TRUE(std::none_of(l.begin(), l.end(), [](auto& s) {
      return s.find("create") != std::string::npos;
    })) << l.front();
  }
};

// The parameter interface is added separately because the shared base is an ordinary fixture,
// which the size tests below reuse with another parameter type.
class BadSceneFile : public SceneRefusal, public ::testing::WithParamInterface<BadFile> {};

TEST_P(BadSceneFile, FailsWithOneLineAndKeepsTheRunningScene) {
  const BadFile& c = GetParam();
  expectRefused(
      {{"scenes/Bad.json", c.text},
       {"templates/Crate.json", R"({"object": {"name": "Crate", "components": [{"type": "Probe"}],
                                               "children": [{"name": "Lid"}]}})"}},
      c.mentions, c.what);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, BadSceneFile,
    ::testing::Values(
        BadFile{
            "unknown component type",
            R"({"objects": [{"name": "A", "children": [{"name": "B", "components": [{"type": "Nope"}]}]}]})",
            {"object A/B", "unknown component type Nope"}},
        BadFile{
            "unknown field",
            R"({"objects": [{"name": "A", "components": [{"type": "Probe", "fields": {"colour": 1}}]}]})",
            {"object A", "Probe.colour", "unknown field"}},
        BadFile{
            "wrong type",
            R"({"objects": [{"name": "A", "components": [{"type": "Probe", "fields": {"counter": "x"}}]}]})",
            {"object A", "Probe.counter", "whole number"}},
        BadFile{"wrong type of a list entry",
                R"({"objects": [{"name": "A", "id": "a", "components": [{"type": "Probe",
                    "fields": {"list": [{"ref": "a"}, 3]}}]}]})",
                {"object A", "Probe.list", "entry 1"}},
        BadFile{
            "dangling reference",
            R"({"objects": [{"name": "A", "components": [{"type": "Probe", "fields": {"target": {"ref": "ghost"}}}]}]})",
            {"object A", "Probe.target", "ghost"}},
        BadFile{
            "reference to an object without the component",
            R"({"objects": [{"name": "A", "components": [{"type": "Probe", "fields": {"peer": {"ref": "p"}}}]},
                                {"name": "Plain", "id": "p"}]})",
            {"object A", "Probe.peer", "no such component"}},
        BadFile{"bad JSON", "{\"objects\": [\n  {\"name\": \"A\",}\n]}", {"bad JSON", "line 2"}},
        BadFile{"not a scene", R"([1, 2, 3])", {"not a scene"}},
        BadFile{"unknown object key",
                R"({"objects": [{"name": "A", "colour": "red"}]})",
                {"object A", "unknown key \"colour\""}},
        BadFile{"unknown component key",
                R"({"objects": [{"name": "A", "components": [{"type": "Probe", "feilds": {}}]}]})",
                {"object A", "unknown key \"feilds\""}},
        BadFile{"duplicate id",
                R"({"objects": [{"name": "A", "id": "x"}, {"name": "B", "id": "x"}]})",
                {"object B", "\"x\" is used twice"}},
        BadFile{
            "name that is not a text", R"({"objects": [{"name": 5}]})", {"name must be a text"}},
        BadFile{"template entry with a bad name",
                R"({"objects": [{"template": "Crate", "name": []}]})",
                {"name must be a text"}},
        BadFile{"missing template",
                R"({"objects": [{"template": "Ghost", "name": "G"}]})",
                {"object G", "no template named Ghost"}},
        BadFile{"fields set on an object that places no template",
                R"({"objects": [{"name": "A", "set": {"Probe": {"counter": 1}}}]})",
                {"object A", "only changes the fields of a placed template"}},
        BadFile{
            "fields set on a component the template does not have",
            R"({"objects": [{"template": "Crate", "name": "C", "set": {"Light": {"intensity": 1}}}]})",
            {"object C", "set Light", "no component Light"}},
        BadFile{
            "fields set on a part the template does not have",
            R"({"objects": [{"template": "Crate", "name": "C", "set": {"Handle/Probe": {"counter": 1}}}]})",
            {"object C", "no part \"Handle\""}},
        BadFile{
            "fields set on a component of a part that has none",
            R"({"objects": [{"template": "Crate", "name": "C", "set": {"Lid/Probe": {"counter": 1}}}]})",
            {"object C", "set Lid/Probe", "no component Probe"}},
        BadFile{
            "an unknown field set on a placed template",
            R"({"objects": [{"template": "Crate", "name": "C", "set": {"Probe": {"colour": 1}}}]})",
            {"object C", "Probe.colour", "unknown field"}},
        BadFile{
            "a field set to a dangling reference",
            R"({"objects": [{"template": "Crate", "name": "C", "set": {"Probe": {"target": {"ref": "x"}}}}]})",
            {"object C", "Probe.target", "\"x\""}},
        BadFile{"set that is not an object",
                R"({"objects": [{"template": "Crate", "name": "C", "set": [1]}]})",
                {"object C", "set must be an object"}},
        BadFile{"layer out of range",
                R"({"objects": [{"name": "A", "layer": 4294967296}]})",
                {"object A", "layer"}},
        BadFile{"number past a double",
                R"({"objects": [{"name": "A", "position": [1e400, 0, 0]}]})",
                {"bad JSON", "1e400"}},
        BadFile{
            "error after many good objects",
            R"({"objects": [{"name": "A", "children": [{"name": "A1", "components": [{"type": "Probe"}]}]},
                                {"name": "B", "components": [{"type": "Probe", "fields": {"label": 1}}]}]})",
            {"object B", "Probe.label"}}));

// Files made to exhaust the loader: a hierarchy deep enough to overflow the
// stack, templates that double at each level or chain far, and the budget of
// objects. Each is refused whole with one line.
std::string nestedObjects(int depth, const std::string& innermost) {
  std::string s;
  // Opens all levels, puts innermost in the middle and closes them again. Depth 2 with an empty
  // innermost gives an object N whose child list holds one N with an empty child list. Loops keep
  // the builder itself from needing a deep stack.
  for (int i = 0; i < depth; ++i) s += R"({"name": "N", "children": [)";
  s += innermost;
  for (int i = 0; i < depth; ++i) s += "]}";
  return s;
}

// The text goes in as it is, so objects must already be valid JSON entries, separated by commas if
// there are several.
std::string sceneOf(const std::string& objects) {
  return R"({"objects": [)" + objects + "]}";
}

// T0 .. T(n-1); each places the next `copies` times, the last is empty or
// carries `leafComponents` components.
Files templateLadder(int n, int copies, int leafComponents = 0) {
  Files files;
  for (int i = 0; i < n; ++i) {
    std::string kids;
    for (int c = 0; i + 1 < n && c < copies; ++c)
      kids += (c ? ", " : "") + std::string(R"({"template": "T)") + std::to_string(i + 1) + "\"}";
    std::string comps;
    for (int c = 0; i + 1 == n && c < leafComponents; ++c)
      comps += (c ? ", " : "") + std::string(R"({"type": "Probe"})");
    files.emplace_back("templates/T" + std::to_string(i) + ".json",
                       R"({"object": {"name": "T", "components": [)" + comps +
                           R"(], "children": [)" + kids + "]}}");
  }
  files.emplace_back("scenes/Bad.json", sceneOf(R"({"template": "T0"})"));
  return files;
}

struct HostileCase {
  const char* what;
  // A function rather than a finished list, so the large texts are built when the case runs and
  // not when the tests are registered.
  std::function<Files()> files;
  std::vector<std::string> mentions;
  const char* maxObjects = nullptr;  // the setting, when the case needs a small budget
};

class HostileSceneFile : public SceneRefusal, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileSceneFile, IsRefusedWithOneLine) {
  // Has to be set before expectRefused starts loading. A null entry leaves the engine's own limit
  // in place.
  if (GetParam().maxObjects) engine_->settings().set("scene.maxObjects", GetParam().maxObjects);
  expectRefused(GetParam().files(), GetParam().mentions, GetParam().what);
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, HostileSceneFile,
    ::testing::Values(
        HostileCase{"scene nested 12,800 objects deep",
                    [] {
                      return Files{{"scenes/Bad.json", sceneOf(nestedObjects(12800, ""))}};
                    },
                    {"nested deeper than"}},
        HostileCase{"template nested 12,800 objects deep",
                    [] {
                      return Files{{"templates/Deep.json",
                                    R"({"object": )" + nestedObjects(12800, "") + "}"},
                                   {"scenes/Bad.json", sceneOf(R"({"template": "Deep"})")}};
                    },
                    {"Deep.json", "nested deeper than"}},
        HostileCase{"deep template placed deep in a scene",
                    [] {
                      return Files{
                          {"templates/Deep.json", R"({"object": )" + nestedObjects(100, "") + "}"},
                          {"scenes/Bad.json",
                           sceneOf(nestedObjects(100, R"({"template": "Deep"})"))}};
                    },
                    {"nest deeper than"}},
        HostileCase{"templates that double 16 times, past a budget of 1000",
                    [] { return templateLadder(16, 2); },
                    {"more than 1000 objects"},
                    "1000"},
        HostileCase{"63 objects over 64,000 components, past a budget of 1000",
                    [] { return templateLadder(6, 2, 2000); },
                    {"more than 1000 objects and components"},
                    "1000"},
        HostileCase{"one object with 2,000 components, past a budget of 1000",
                    [] {
                      std::string comps;
                      for (int c = 0; c < 2000; ++c)
                        comps += c ? R"(, {"type": "Probe"})" : R"({"type": "Probe"})";
                      return Files{{"scenes/Bad.json",
                                    sceneOf(R"({"name": "Heap", "components": [)" + comps + "]}")}};
                    },
                    {"object Heap", "more than 1000 objects and components"},
                    "1000"},
        HostileCase{"templates that double 41 times",
                    [] { return templateLadder(41, 2); },
                    {"templates nest deeper than"}},
        HostileCase{"a chain of 100 templates",
                    [] { return templateLadder(100, 1); },
                    {"templates nest deeper than"}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// A budget past the setting's range would let a load take all memory: it
// falls back to the default with a warning.
TEST_F(SceneRefusal, AnObjectBudgetPastItsRangeFallsBackToTheDefault) {
  engine_->settings().set("scene.maxObjects", "1e9");
  Files files = templateLadder(30, 2);
  engine_->setMainContent(std::make_unique<FolderSource>(writeContent(files)));
  log_.clear();
  EXPECT_FALSE(engine_->loadSceneNow("Bad"));
  bool warned = false, refused = false;
  for (const auto& l : log_.lines()) {
    warned |= l.level == LogLevel::Warning && l.text.find("scene.maxObjects") != std::string::npos;
    refused |= l.level == LogLevel::Error && l.text.find("more than 200000") != std::string::npos;
  }
  EXPECT_TRUE(warned);
  EXPECT_TRUE(refused);
}

class TemplateTest : public test::ProbeFixture {
 protected:
  TemplateTest() {
    // Tank holds references of several kinds: down to its turret and barrel, from the turret back
    // up to the root, to the root itself, and out to the Shell template. Its Spare child is
    // inactive. Loop names itself in a component field, not as a child. In the Field scene, the
    // Spawner refers to an object outside its own tree.
    auto dir = writeContent({
        {"templates/Tank.json", R"({"object": {
            "name": "Tank", "id": "tank", "position": [1, 2, 3], "rotation": [0, 90, 0],
            "components": [{"type": "Probe", "fields": {"counter": 5, "label": "hull",
                            "target": {"ref": "turret"}, "peer": {"ref": "turret"},
                            "list": [{"ref": "tank"}, {"ref": "barrel"}], "prefab": {"template": "Shell"}}}],
            "children": [
              {"name": "Turret", "id": "turret", "position": [0, 1, 0],
               "components": [{"type": "Probe", "fields": {"target": {"ref": "tank"}}}],
               "children": [{"name": "Barrel", "id": "barrel", "position": [0, 0, 2]}]},
              {"name": "Spare", "active": false, "components": [{"type": "Probe"}]}
            ]}})"},
        {"templates/Shell.json",
         R"({"object": {"name": "Shell", "components": [{"type": "Probe"}]}})"},
        {"templates/Loop.json", R"({"object": {"name": "Loop", "components": [{"type": "Probe",
            "fields": {"prefab": {"template": "Loop"}}}]}})"},
        {"templates/Keeper.json", R"({"object": {"name": "Keeper", "dontDestroyOnLoad": true}})"},
        {"scenes/Field.json", R"({"objects": [
            {"name": "Ground", "id": "ground"},
            {"template": "Tank", "name": "Tank A", "position": [10, 0, 0]},
            {"name": "Spawner", "components": [{"type": "Probe", "fields": {"prefab": {"template": "Tank"},
                                                                           "target": {"ref": "ground"}}}]}]})"},
        {"scenes/Empty.json", R"({"objects": []})"},
    });
    engine_->setMainContent(std::make_unique<FolderSource>(dir));
  }
};

TEST_F(TemplateTest, SpawningCopiesChildrenComponentsAndFieldsAndKeepsTheName) {
  GameObject* t = engine_->templateByName("Tank");
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(t->isTemplate());
  EXPECT_FALSE(t->activeInHierarchy());
  // The pose passed here replaces the template's own position and rotation.
  GameObject* copy = engine_->spawn(t, {0, 0, 0}, Quat::identity());
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, t);
  // The copy gets the plain name, with no suffix to mark it as a copy.
  EXPECT_EQ(copy->name(), "Tank");
  EXPECT_EQ(copy->path(), "Tank");
  EXPECT_NE(engine_->findByPath("Tank/Turret/Barrel"), nullptr);
  auto* hull = copy->getComponent<Probe>();
  ASSERT_NE(hull, nullptr);
  EXPECT_EQ(hull->counter, 5);
  EXPECT_EQ(hull->label, "hull");
  // The inactive flag is copied too, and find() reaches the child in spite of it.
  EXPECT_FALSE(copy->transform().find("Spare")->gameObject().activeSelf());
  // The template itself is untouched and never created.
  EXPECT_EQ(t->getComponent<Probe>()->counter, 5);
  EXPECT_FALSE(t->getComponent<Probe>()->isActiveAndEnabled());
}

TEST_F(TemplateTest, InternalReferencesPointAtTheCopyAndOutsideOnesStay) {
  GameObject* t = engine_->templateByName("Tank");
  GameObject* copy = engine_->spawn(t, {0, 0, 0}, Quat::identity());
  auto* hull = copy->getComponent<Probe>();
  GameObject* turret = &copy->transform().find("Turret")->gameObject();
  GameObject* barrel = &copy->transform().find("Turret/Barrel")->gameObject();
  // Both fields were written as a reference to "turret". The type of the field decides what it
  // receives: target holds the object, peer the Probe on it.
  EXPECT_EQ(hull->target.get(), turret);
  EXPECT_EQ(hull->peer.get(), turret->getComponent<Probe>());
  ASSERT_EQ(hull->list.size(), 2u);
  EXPECT_EQ(hull->list[0].get(), copy);
  EXPECT_EQ(hull->list[1].get(), barrel);
  // A reference upwards has to be redirected as well, although the root was copied before the
  // turret's fields matter.
  EXPECT_EQ(turret->getComponent<Probe>()->target.get(), copy);
  // A reference to another template stays a reference to that template.
  EXPECT_EQ(hull->prefab.get(), engine_->templateByName("Shell"));
  // Copying a scene object: references to objects outside the copied tree stay.
  engine_->loadSceneNow("Field");
  GameObject* spawner = engine_->findByName("Spawner");
  // spawn also accepts an ordinary object of the running scene, not just a template.
  GameObject* twin = engine_->spawn(spawner, {0, 0, 0}, Quat::identity());
  EXPECT_EQ(twin->getComponent<Probe>()->target.get(), engine_->findByName("Ground"));
  // The scene file's reference resolved to the very object that templateByName returned before the
  // load, so the template is shared and outlives a change of scene.
  EXPECT_EQ(twin->getComponent<Probe>()->prefab.get(), t);
}

TEST_F(TemplateTest, CopiesInSceneFilesTakeTheirOwnNameAndPose) {
  engine_->loadSceneNow("Field");
  GameObject* a = engine_->findByName("Tank A");
  ASSERT_NE(a, nullptr);
  // The entry gives a position, which replaces the template's 1 by 10. It gives no rotation, so
  // the 90 degrees stay.
  EXPECT_NEAR(a->transform().position().x, 10, 1e-5f);
  EXPECT_NEAR(a->transform().eulerAngles().y, 90, 1e-3f) << "the template's rotation stays";
  EXPECT_EQ(a->getComponent<Probe>()->target.get(), &a->transform().find("Turret")->gameObject());
}

// A placement changes the fields it names, on the copy's root or on a part,
// after the template's own values; what it does not name, and the copy's
// references into itself, stay the template's. The template is untouched.
TEST_F(TemplateTest, APlacementSetsFieldsOfItsCopyOnly) {
  auto dir = writeContent({{"scenes/Set.json", R"({"objects": [
      {"name": "Ground", "id": "ground", "components": [{"type": "Probe"}]},
      {"template": "Tank", "name": "Tank B", "set": {
          "Probe": {"counter": 9, "peer": {"ref": "ground"}},
          "Turret/Probe": {"label": "gun", "target": {"ref": "ground"}}}},
      {"template": "Tank", "name": "Tank C"}]})"}});
  engine_->setMainContent(std::make_unique<FolderSource>(dir));
  ASSERT_TRUE(engine_->loadSceneNow("Set"));
  GameObject* b = engine_->findByName("Tank B");
  ASSERT_NE(b, nullptr);
  GameObject* ground = engine_->findByName("Ground");
  GameObject* turret = &b->transform().find("Turret")->gameObject();
  auto* hull = b->getComponent<Probe>();
  EXPECT_EQ(hull->counter, 9);
  EXPECT_EQ(hull->label, "hull")
      << "a field the placement does not name keeps the template's value";
  EXPECT_EQ(hull->peer.get(), ground->getComponent<Probe>()) << "the scene's own references";
  EXPECT_EQ(hull->target.get(), turret) << "the copy's references into itself stay";
  ASSERT_EQ(hull->list.size(), 2u);
  EXPECT_EQ(hull->list[0].get(), b);
  EXPECT_EQ(turret->getComponent<Probe>()->label, "gun");
  EXPECT_EQ(turret->getComponent<Probe>()->target.get(), ground);

  GameObject* c = engine_->findByName("Tank C");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->getComponent<Probe>()->counter, 5);
  EXPECT_EQ(c->transform().find("Turret")->gameObject().getComponent<Probe>()->target.get(), c);
  GameObject* t = engine_->templateByName("Tank");
  EXPECT_EQ(t->getComponent<Probe>()->counter, 5);
  EXPECT_EQ(t->transform().find("Turret")->gameObject().getComponent<Probe>()->label, "");
}

TEST_F(TemplateTest, SpawnPutsTheCopyAtThePoseUnderTheParent) {
  GameObject* t = engine_->templateByName("Tank");
  GameObject* parent = engine_->createObject("parent");
  // Moved and turned so that world and local poses differ. Had the second case's position (5, 6,
  // 7) been taken as local, the copy would land at (95, 6, -7).
  parent->transform().setPosition({100, 0, 0});
  parent->transform().setEulerAngles({0, 180, 0});
  struct Case {
    Vec3 pos;
    Vec3 euler;
  };
  for (Case c : {Case{{0, 0, 0}, {0, 0, 0}}, Case{{5, 6, 7}, {10, 20, 30}}}) {
    GameObject* copy = engine_->spawn(t, c.pos, Quat::euler(c.euler), &parent->transform());
    EXPECT_EQ(copy->transform().parent(), &parent->transform());
    EXPECT_NEAR(Vec3::distance(copy->transform().position(), c.pos), 0, 1e-4f);
    // q and -q describe the same rotation, so the sign of the dot product is dropped; a magnitude
    // of 1 means equal.
    EXPECT_NEAR(std::fabs(Quat::dot(copy->transform().rotation(), Quat::euler(c.euler))), 1, 1e-5f);
    // The children follow.
    Vec3 turret = copy->transform().find("Turret")->position();
    // The turret sits one unit above the tank's origin, so its offset has to turn with the copy.
    EXPECT_NEAR(Vec3::distance(turret, c.pos + Quat::euler(c.euler) * Vec3{0, 1, 0}), 0, 1e-4f);
  }
  // Without a pose: the template's own pose, relative to the parent.
  GameObject* local = engine_->spawn(t, &parent->transform());
  EXPECT_NEAR(Vec3::distance(local->transform().localPosition(), {1, 2, 3}), 0, 1e-4f);
  EXPECT_NEAR(local->transform().localEulerAngles().y, 90, 1e-3f);
}

TEST_F(TemplateTest, CreatedHooksRunDuringTheSpawnCallWithPoseAndParentSet) {
  GameObject* t = engine_->templateByName("Tank");
  GameObject* parent = engine_->createObject("parent");
  struct Seen {
    std::string name;
    Vec3 position;
    const Transform* rootParent;
  };
  std::vector<Seen> seen;
  Probe::everyCreate() = [&](Probe& p) {
    seen.push_back({p.gameObject().name(), p.transform().position(), nullptr});
    // Climbs from the component's object to the ancestor directly below the spawn parent. If the
    // hook ran before the copy was attached, the climb would end at a root and record null.
    const Transform* top = &p.transform();
    while (top->parent() && top->parent() != &parent->transform()) top = top->parent();
    seen.back().rootParent = top->parent();
  };
  take();
  engine_->spawn(t, {7, 0, 0}, Quat::identity(), &parent->transform());
  ASSERT_EQ(seen.size(), 2u) << "the inactive spare is not created";
  EXPECT_EQ(seen[0].name, "Tank");
  EXPECT_NEAR(seen[0].position.x, 7, 1e-5f);
  EXPECT_EQ(seen[0].rootParent, &parent->transform());
  EXPECT_EQ(seen[1].name, "Turret");
  // The turret's own offset of 1 on top of the tank's height of 0: the child's world position is
  // already right inside its create hook.
  EXPECT_NEAR(seen[1].position.y, 1, 1e-5f);
  // The root is created and enabled before its child is created, so the hooks do not run as one
  // pass of creates and one of enables.
  EXPECT_EQ(take(), (Lines{"Tank:create", "Tank:enable", "Turret:create", "Turret:enable"}));
}

TEST_F(TemplateTest, ATemplateThatContainsItselfFailsWithOneLine) {
  log_.clear();
  EXPECT_EQ(engine_->templateByName("Loop"), nullptr);
  EXPECT_EQ(log_.count(LogLevel::Error), 1);
  EXPECT_TRUE(log_.contains("Loop"));
  // Spawning null gives null, so the result of a failed templateByName can be passed on directly.
  // It comes after the log checks, so whatever it may log is not counted there.
  EXPECT_EQ(engine_->spawn(nullptr, {}, Quat::identity()), nullptr);
}

TEST_F(TemplateTest, ATemplateMarkedToSurviveSpawnsIntoThePersistentScene) {
  // Makes an ordinary scene active first, so that landing in the persistent one is a real choice.
  engine_->loadSceneNow("Empty");
  GameObject* k = engine_->spawn(engine_->templateByName("Keeper"), {}, Quat::identity());
  ASSERT_NE(k, nullptr);
  EXPECT_TRUE(k->scene()->isPersistent());
  engine_->loadSceneNow("Field");
  // The same pointer, so the object itself came through the load and was not made anew.
  EXPECT_EQ(engine_->findByName("Keeper"), k);
}

TEST_F(TemplateTest, ACopyOfASpawnedCopyIsIndependent) {
  GameObject* t = engine_->templateByName("Tank");
  GameObject* a = engine_->spawn(t, {}, Quat::identity());
  a->getComponent<Probe>()->counter = 9;
  GameObject* b = engine_->spawn(a, {}, Quat::identity());
  // 9 and not the template's 5: the copy is taken from the current state of a.
  EXPECT_EQ(b->getComponent<Probe>()->counter, 9);
  EXPECT_EQ(b->getComponent<Probe>()->target.get(), &b->transform().find("Turret")->gameObject());
  engine_->destroy(a);
  frames();
  // If the entry still pointed at a, it would no longer give b now that a is destroyed.
  EXPECT_EQ(b->getComponent<Probe>()->list[0].get(), b);
}

}  // namespace
}  // namespace tw
