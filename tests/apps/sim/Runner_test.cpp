// The runner driven in-process: timing of commands, selectors, the commands
// that read and write components, and errors that stop the run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "SimTestSupport.h"
#include "engine/content/BundleFormat.h"
#include "engine/core/BackgroundWork.h"
#include "engine/net/HttpTestTools.h"
#include "engine/net/WebRequest.h"
#include "engine/platform/AdService.h"

namespace tw::sim::test {
namespace {

// Takes only the `value` member of each answer, in output order, dropping time, frame and command
// name. Commands such as `scene`, `prefs` or `active` answer with the same type of line as `get`,
// so their results land in this list too.
std::vector<json> valuesOf(const RunResult& r) {
  std::vector<json> v;
  for (auto& l : r.of("value")) v.push_back(l["value"]);
  return v;
}

// Order and repeats are kept: two answers in one frame give that frame twice, as in {2, 2}. That
// lets a test see both when a command ran and how many ran.
std::vector<uint64_t> framesOf(const std::vector<json>& lines) {
  std::vector<uint64_t> f;
  for (auto& l : lines) f.push_back(l["frame"].get<uint64_t>());
  return f;
}

// ---- timing -------------------------------------------------------------

struct TimingCase {
  // Becomes the test's suffix through the generator at the end of the instantiation. GoogleTest
  // needs it to be unique in the suite and made of letters, digits and underscores.
  const char* name;
  const char* script;  // `platform` marks the frames to check
  // One entry per `platform` that answers, in script order. A mark the run never reaches has no
  // entry, so a list shorter than the script is a check in itself.
  std::vector<uint64_t> frames;
  // Options handed to the runner beside the script. Left empty, the frame time is 0.1 s, which the
  // frame numbers of those cases rely on.
  std::vector<std::string> args;
};

// SimTest already brings the GoogleTest base class, so the parameter comes in through
// WithParamInterface. TestWithParam would add that base a second time.
class RunnerTiming : public SimTest, public ::testing::WithParamInterface<TimingCase> {};

TEST_P(RunnerTiming, CommandsRunInTheFirstFrameAtOrAfterTheirTime) {
  auto r = run(GetParam().script, GetParam().args);
  // The text is tested for emptiness before back(), since a run that failed without output would
  // otherwise make the failure message itself undefined behaviour.
  ASSERT_EQ(r.code, 0) << (r.text.empty() ? "" : r.text.back());
  EXPECT_EQ(framesOf(r.of("value", "platform")), GetParam().frames);
}

// Without options, frame n starts at n × 0.1 s. So 0.55 falls between frames 5 and 6 and runs in
// 6, and two waits of 0.2 add up to 0.4, frame 4. After `at 2`, a late `at 1` sets the aim back to
// 1, so `wait 0.5` aims at 1.5, which is past, and runs in frame 20 as well. In the `until` case
// the wait counts from frame 1: 0.1 + 0.3 gives frame 4. With --max-seconds 1 the mark at 5 s is
// never reached, yet the run ends with code 0.
INSTANTIATE_TEST_SUITE_P(
    Scripts, RunnerTiming,
    ::testing::Values(
        TimingCase{"at_on_a_frame", "at 0.5\nplatform\nquit", {5}, {}},
        TimingCase{"at_between_frames", "at 0.55\nplatform\nquit", {6}, {}},
        TimingCase{"commands_of_a_frame_in_order", "at 0.2\nplatform\nplatform\nquit", {2, 2}, {}},
        TimingCase{"wait_from_the_previous_aim", "wait 0.2\nwait 0.2\nplatform\nquit", {4}, {}},
        TimingCase{"wait_after_at", "at 1\nwait 0.5\nplatform\nquit", {15}, {}},
        // A late `at` runs at once but still sets the aim that `wait` counts from.
        TimingCase{"at_in_the_past",
                   "at 2\nplatform\nat 1\nplatform\nwait 0.5\nplatform\nquit",
                   {20, 20, 20},
                   {}},
        // The start scene is created in frame 0, after its commands.
        TimingCase{"wait_counts_from_until",
                   "until scene Start 1\nplatform\nwait 0.3\nplatform\nquit",
                   {1, 4},
                   {}},
        // Six summed waits of 0.02 s aim a hair past 6 × 0.02: still frame 6.
        TimingCase{
            "chained_frame_waits_do_not_slip",
            "wait 0.02\nwait 0.02\nwait 0.02\nwait 0.02\nwait 0.02\nwait 0.02\nplatform\nquit",
            {6},
            {"--frame-dt", "0.02"}},
        TimingCase{"max_seconds_ends_the_run",
                   "at 0.5\nplatform\nat 5\nplatform",
                   {5},
                   {"--max-seconds", "1"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Compares the time exactly, with no tolerance, because the drift to be caught is only in the last
// digits.
TEST_F(SimTest, FrameStartTimesAreMultipliedNotSummed) {
  auto r = run("at 1\nplatform\nquit");
  ASSERT_EQ(r.code, 0);
  auto marks = r.of("value", "platform");
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0]["frame"], 10);
  // Ten summed steps of 0.1 make 0.9999999999999999.
  EXPECT_EQ(marks[0]["t"].get<double>(), 1.0);
  // Looks at the raw text because a parsed 1 and 1.0 compare equal. The comma after the digit
  // rules out both "1.0" and a longer fraction.
  EXPECT_NE(r.text.back().find("\"t\":1,"), std::string::npos) << r.text.back();
}

// The store must be written before the scene's components are created. `setprefs` runs in frame 0
// and the start scene is created later in that same frame, so the probe already finds 7 under its
// prefsKey when it logs its creation.
TEST_F(SimTest, StartSceneSeesTheStoreWrittenByFrameZerosCommands) {
  writeFile(
      "content/scenes/Prefs.json",
      R"({"objects": [{"name": "P", "components": [{"type": "SimProbe", "fields": {"prefsKey": "k"}}]}]})");
  auto r = run("setprefs k 7\nwait 0.1\nquit", {"--scene", "Prefs"});
  ASSERT_EQ(r.code, 0);
  const json* created = r.logLine("created with k=7");
  // logLine gives a null pointer when no line matches, so this has to be a fatal check before the
  // pointer is followed.
  ASSERT_NE(created, nullptr);
  EXPECT_EQ((*created)["frame"], 0);
  auto scenes = r.of("scene");
  ASSERT_EQ(scenes.size(), 1u);
  // Not in the build list: no index.
  EXPECT_EQ(
      scenes[0],
      (json{{"t", 0}, {"frame", 0}, {"type", "scene"}, {"name", "Prefs"}, {"index", nullptr}}));
}

// ---- reading and writing components ---------------------------------------

struct ValueCase {
  const char* name;
  const char* script;  // run after the scene is up
  // One entry per command that answers. `set`, `call`, `setprefs`, `move`, `destroy` and `wait`
  // write no value line, so six commands can have three expected values.
  std::vector<json> values;
};

class RunnerValues : public SimTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(RunnerValues, AnswerAsTheContractSays) {
  // Three bytes, which is the size the `file` case expects for hello.txt.
  writeFile("data/hello.txt", "abc");
  // The start scene appears only after the commands of frame 0, so each script first waits for it;
  // without that, selectors would find no objects. The `until` writes no value line and leaves the
  // expected lists alone.
  auto r = run(std::string("until scene Start 1\n") + GetParam().script + "\nquit");
  ASSERT_EQ(r.code, 0) << (r.text.empty() ? "" : r.text.back());
  EXPECT_EQ(valuesOf(r), GetParam().values);
}

// Indexes count from 0 over the objects that carry the type: #SimProbe[0] is Root, [1] is Root/A
// with label "first", [2] is Root/B with label "second". A field after the type follows a
// reference, so #SimProbe.target goes from Root to Root/B. Expected numbers build on earlier
// commands of the same case: two Bumps and Add 40 make 42, and Scale 2.5 turns a speed of 0.1 into
// 0.25. Once Root/A is marked for destruction, [1] moves on to Root/B at once, while the items
// list shows null only in the next frame. `file .` names a folder, which exists but has no size.
INSTANTIATE_TEST_SUITE_P(
    Commands, RunnerValues,
    ::testing::Values(
        ValueCase{"get_kinds",
                  "get Root SimProbe count\nget Root SimProbe speed\nget Root SimProbe precise\n"
                  "get Root SimProbe label\nget Root SimProbe offset\nget Root SimProbe tint\n"
                  "get Root SimProbe flag",
                  {0, 0.1, 0.1, "probe", json::array({0.1, 0.2, 0.3}),
                   json::array({1, 0.5, 0.25, 1}), false}},
        ValueCase{"get_references",
                  "get Root SimProbe target\nget Root SimProbe items\nget Root/A SimProbe target",
                  {"Root/B", json::array({"Root/A", "Root/B"}), nullptr}},
        ValueCase{"set_number_and_text",
                  "set Root SimProbe count 5\nget Root SimProbe count\n"
                  "set Root SimProbe label hello big world\nget Root SimProbe label\n"
                  "set Root SimProbe label \"\"\nget Root SimProbe label",
                  {5, "hello big world", ""}},
        ValueCase{"set_vectors",
                  "set Root SimProbe offset 1 2.5 -3\nget Root SimProbe offset\n"
                  "set Root SimProbe offset [4, 5, 6]\nget Root SimProbe offset",
                  {json::array({1, 2.5, -3}), json::array({4, 5, 6})}},
        ValueCase{"set_references",
                  "set Root SimProbe target @Enemy\nget Root SimProbe target\n"
                  "set Root SimProbe target null\nget Root SimProbe target\n"
                  "set Root SimProbe items [\"Other\", \"#SimProbe[1]\"]\nget Root SimProbe items",
                  {"Other", nullptr, json::array({"Other", "Root/A"})}},
        ValueCase{"transform",
                  "get Other Transform position\nset Other Transform position 4 5 6\n"
                  "get Other Transform localPosition\nset Other Transform eulerAngles 0 90 0\n"
                  "get Other Transform eulerAngles",
                  {json::array({1, 2, 3}), json::array({4, 5, 6}), json::array({0, 90, 0})}},
        ValueCase{"call_each_argument_type",
                  "call Root SimProbe Bump\ncall Root SimProbe Bump\ncall Root SimProbe Add 40\n"
                  "get Root SimProbe count\ncall Root SimProbe Scale 2.5\nget Root SimProbe speed\n"
                  "call Root SimProbe Flag true\nget Root SimProbe flag\n"
                  "call Root SimProbe Aim Other\nget Root SimProbe target\n"
                  "call Root SimProbe Aim null\nget Root SimProbe target",
                  {42, 0.25, true, "Other", nullptr}},
        ValueCase{"enabled",
                  "enabled Root SimProbe\nset Root SimProbe enabled false\nenabled Root SimProbe",
                  {true, false}},
        // Root/B starts inactive, so the last probe created is Root/A's.
        ValueCase{
            "getstatic", "getstatic SimProbe mark\ngetstatic SimProbe instance", {7, "Root/A"}},
        ValueCase{"active",
                  "active Root\nactive Root/B\nactive @Player\ncall Root SimProbe Hide "
                  "Root\nactive Root/A",
                  {true, false, true, false}},
        ValueCase{
            "selectors",
            "get #SimProbe SimProbe label\nget #SimProbe[1] SimProbe label\n"
            "get #SimProbe[2] SimProbe label\nget #SimProbe.target SimProbe label\n"
            "get #SimProbe.items[0] SimProbe label\nget #SimProbe[0].items[1] SimProbe label\n"
            "get @Player SimProbe[0] label",
            {"probe", "first", "second", "second", "first", "second", "probe"}},
        // Destruction takes effect at the end of the frame; selectors pass over
        // an object marked for it at once.
        ValueCase{"destroy",
                  "destroy Root/A\nget Root SimProbe items\nget #SimProbe[1] SimProbe label\n"
                  "wait 0.1\nget Root SimProbe items",
                  {json::array({"Root/A", "Root/B"}), "second", json::array({nullptr, "Root/B"})}},
        ValueCase{"prefs",
                  "prefs k\nsetprefs k 12\nprefs k\nsetprefs k -2147483648\nprefs k",
                  {0, 12, -2147483648LL}},
        ValueCase{"scene_timescale_platform",
                  "scene\ntimescale\nplatform",
                  {json{{"name", "Start"}, {"index", 0}}, 1, "desktop"}},
        ValueCase{"file",
                  "file hello.txt\nfile missing.txt\nfile .",
                  {json{{"exists", true}, {"size", 3}}, json{{"exists", false}, {"size", nullptr}},
                   json{{"exists", true}, {"size", nullptr}}}},
        ValueCase{"move",
                  "move Other 7 8 9\nget Other Transform position\nmoveto Root Other\nget Root "
                  "Transform position",
                  {json::array({7, 8, 9}), json::array({7, 8, 9})}}),
    [](const auto& info) { return std::string(info.param.name); });

// Guards the printed digits, which parsing would hide. A float 0.1 widened to double would print
// as 0.10000000149011612, so floats have to be shortened as floats. The double 0.30000000000000004
// is a neighbour of 0.3 and must keep all its digits.
TEST_F(SimTest, FloatFieldsPrintShortAndDoublesExact) {
  auto r =
      run("wait 0.1\nget Root SimProbe speed\nget Root SimProbe offset\nset Root SimProbe precise "
          "0.30000000000000004\n"
          "get Root SimProbe precise\nquit");
  ASSERT_EQ(r.code, 0);
  // The indexes below depend on this count: `wait` and `set` write nothing, so text[0] is the
  // scene line and the three answers follow it.
  ASSERT_EQ(r.text.size(), 4u);  // scene, three values, nothing else
  EXPECT_NE(r.text[1].find("\"value\":0.1}"), std::string::npos) << r.text[1];
  EXPECT_NE(r.text[2].find("\"value\":[0.1,0.2,0.3]}"), std::string::npos) << r.text[2];
  EXPECT_NE(r.text[3].find("\"value\":0.30000000000000004}"), std::string::npos) << r.text[3];
  // Compares a whole line to pin the order of the keys and the absence of spaces, neither of which
  // shows in a parsed object.
  EXPECT_EQ(r.text[1],
            "{\"t\":0.1,\"frame\":1,\"type\":\"value\",\"what\":\"get\",\"component\":\"SimProbe\","
            "\"field\":\"speed\",\"value\":0.1}");
}

// Sends text in by both routes, `host` and `call`, so that neither may damage multi-byte
// characters.
TEST_F(SimTest, ChineseTextPrintsAsItIs) {
  auto r = run("wait 0.1\nhost Root Say 你好，世界\ncall Root SimProbe Say 再见\nquit");
  ASSERT_EQ(r.code, 0);
  ASSERT_NE(r.logLine("你好，世界"), nullptr);
  ASSERT_NE(r.logLine("再见"), nullptr);
  // A reader of JSON turns an escape back into its character, so only the raw text can show that
  // none was written.
  for (auto& t : r.text) EXPECT_EQ(t.find("\\u"), std::string::npos) << t;
  EXPECT_EQ(r.text[1],
            "{\"t\":0.1,\"frame\":1,\"type\":\"log\",\"level\":\"info\",\"text\":\"你好，世界\"}");
}

// ---- input, network, host, ads ------------------------------------------

TEST_F(SimTest, InputReachesTouchAndVirtualLayersInTheFrameOfTheCommand) {
  // At 0.1 s a frame, the press and the axis fall in frame 2 and the release in frame 4. An input
  // that reached the probe one frame late would be logged in 3 or 5.
  auto r = run("at 0.2\npress Fire\naxis Horizontal 0.5\nat 0.4\nrelease Fire\nquit");
  ASSERT_EQ(r.code, 0);
  struct Want {
    const char* text;
    int frame;
  };
  // The probe logs what it sees in each layer, and one `press` has to show up in both. The lines
  // are looked up one by one, so their order within a frame is left open.
  for (Want w : {Want{"virtual Fire down", 2}, Want{"touch Fire down", 2},
                 Want{"axis 0.500000 touch 0.500000", 2}, Want{"virtual Fire up", 4}}) {
    const json* l = r.logLine(w.text);
    ASSERT_NE(l, nullptr) << w.text;
    EXPECT_EQ((*l)["frame"], w.frame) << w.text;
  }
}

TEST_F(SimTest, NetworkIsOnUntilForcedOff) {
  auto r =
      run("wait 0.1\ncall Root SimProbe Net\nnetwork off\ncall Root SimProbe Net\nnetwork on\n"
          "call Root SimProbe Net\nquit");
  ASSERT_EQ(r.code, 0);
  std::vector<std::string> said;
  for (auto& l : r.of("log")) said.push_back(l["text"]);
  // Compares the complete list of log lines, so an extra message fails the test as much as a wrong
  // one. The first entry shows the state before any `network` command.
  EXPECT_EQ(said, (std::vector<std::string>{"network on", "network off", "network on"}));
}

// The script has no `quit`: it ends through its last `until`, which is why the error code is
// expected here.
TEST_F(SimTest, HostTextsAreLinesAndUntilHostTakesEachSendingOnce) {
  const char* script =
      "wait 0.1\ncall Root SimProbe Send StartGame\nuntil host StartGame 1\nplatform\n"
      "until host StartGame 0.3\n";
  auto r = run(script);
  EXPECT_EQ(r.code, Runner::kExitError);
  auto hosts = r.of("host");
  ASSERT_EQ(hosts.size(), 1u);
  EXPECT_EQ(hosts[0], (json{{"t", 0.1}, {"frame", 1}, {"type", "host"}, {"text", "StartGame"}}));
  // The mark in frame 1 shows that the first `until` was met in the very frame of the sending,
  // although the text was sent before the wait began.
  EXPECT_EQ(framesOf(r.of("value", "platform")), (std::vector<uint64_t>{1}));
  // The second wait finds no sending left and gives up after 0.3 s.
  auto errors = r.of("error");
  ASSERT_EQ(errors.size(), 1u);
  // The wait starts in frame 1, at 0.1 s, so its 0.3 s run out at 0.4 s, which is frame 4.
  EXPECT_EQ(errors[0]["frame"], 4);
  EXPECT_NE(errors[0]["text"].get<std::string>().find("not met within 0.3 s"), std::string::npos);

  // Without a host, creating a host object fails as on a plain desktop.
  auto quiet = run("wait 0.1\ncall Root SimProbe Send StartGame\nquit", {"--no-host"});
  // The failure reaches the script's output as a log line and not as an error line, so the run
  // carries on to `quit`.
  EXPECT_EQ(quiet.code, 0);
  EXPECT_TRUE(quiet.of("host").empty());
  EXPECT_TRUE(quiet.hasLog("no host"));
}

TEST_F(SimTest, UntilConditionsOnObjectsAndLog) {
  auto r =
      run("wait 0.1\ncall Root SimProbe Show Root/B\nuntil active Root/B 1\nplatform\n"
          "call Root SimProbe Hide Root/A\nuntil inactive Root/A 1\nplatform\n"
          "call Root SimProbe Say ready\nuntil log ready 1\nplatform\nquit");
  ASSERT_EQ(r.code, 0) << r.text.back();
  // All three marks stay in frame 1: a condition that already holds when `until` is reached costs
  // no frame, and showing, hiding and logging can be seen by the next command at once.
  EXPECT_EQ(framesOf(r.of("value", "platform")), (std::vector<uint64_t>{1, 1, 1}));
}

TEST_F(SimTest, AdCompleteRunsTheRewardedVideoActions) {
  // Has to be set before run(), which drives the whole engine and returns only when the script is
  // over. The action logs a line so that its frame can be read from the output: 0.3 s is frame 3.
  onReady_ = [](Engine&) {
    AdService::instance().addRewardedVideoCompleted(nullptr, "t", [] { Log::info("rewarded"); });
  };
  auto r = run("at 0.3\nad complete\nquit");
  ASSERT_EQ(r.code, 0);
  const json* l = r.logLine("rewarded");
  ASSERT_NE(l, nullptr);
  EXPECT_EQ((*l)["frame"], 3);
}

// An action is written as object, component and operation after the other argument. `Keep` stores
// it and `RunKept` runs it, so the first RunKept takes the count of Root/A from 0 to 1.
TEST_F(SimTest, CallPassesTwoArgumentsAndAnActionWrittenAsACall) {
  auto r =
      run("wait 0.1\ncall Root SimProbe Pair shop true\ncall Root SimProbe Pair shop false\n"
          "call Root SimProbe Keep coin Root/A SimProbe Bump\ncall Root SimProbe RunKept\n"
          "get Root/A SimProbe count\ncall Root SimProbe Keep nothing\ncall Root SimProbe RunKept\n"
          "get Root/A SimProbe count\nquit");
  ASSERT_EQ(r.code, 0) << r.text.back();
  EXPECT_TRUE(r.hasLog("shop on"));
  EXPECT_TRUE(r.hasLog("shop off"));
  EXPECT_TRUE(r.hasLog("kept coin"));
  auto counts = r.of("value", "get");
  ASSERT_EQ(counts.size(), 2u);
  EXPECT_EQ(counts[0]["value"], 1);
  // The second `Keep` gives no action and has to replace the stored one with nothing. Had the old
  // Bump stayed, this count would be 2.
  EXPECT_EQ(counts[1]["value"], 1) << "an action left out does nothing";
  // A flag that is not one, a missing second argument, an action naming an
  // operation that takes an argument: refused.
  for (const char* bad : {"call Root SimProbe Pair shop maybe", "call Root SimProbe Pair shop",
                          "call Root SimProbe Keep coin Root SimProbe Say"}) {
    SCOPED_TRACE(bad);
    // Each script gets a run of its own, since the first error ends a run. The wait lets the scene
    // come up first, so a missing object cannot be what is refused.
    EXPECT_EQ(run(std::string("wait 0.1\n") + bad + "\nquit").code, Runner::kExitError);
  }
}

TEST_F(SimTest, ClickRunsListenersOnlyOnActiveInteractableButtons) {
  // The id "p" is what the button's onClick refers to, so a click on Btn bumps the counter of the
  // probe on P.
  writeFile("content/scenes/Buttons.json", R"({"objects": [
    {"name": "P", "id": "p", "components": [{"type": "SimProbe"}]},
    {"name": "Btn", "components": [{"type": "Button", "fields": {"onClick": [
      {"target": {"ref": "p"}, "component": "SimProbe", "operation": "Bump"}]}}]}]})");
  auto r = run(
      "wait 0.1\nclick Btn\nget P SimProbe count\nset Btn Button interactable false\nclick Btn\n"
      "get P SimProbe count\nset Btn Button interactable true\ncall P SimProbe Hide Btn\n"
      "click Btn\nget P SimProbe count\ncall P SimProbe Show Btn\nclick Btn\nget P SimProbe "
      "count\nquit",
      {"--scene", "Buttons"});
  ASSERT_EQ(r.code, 0) << r.text.back();
  // The counter after each of four clicks: the first counts, the second meets a button that is not
  // interactable, the third a hidden one, and the fourth counts again once the button is shown.
  // The blocked clicks are no errors, or the code above would not be 0.
  EXPECT_EQ(valuesOf(r), (std::vector<json>{1, 1, 1, 2}));
}

TEST_F(SimTest, MoveTeleportsPhysicsBodiesKeepingTheirVelocity) {
  // Gravity is off so that the velocity can be compared exactly; with it on, the y part would
  // change in every physics step.
  writeFile("content/scenes/Phys.json", R"({"objects": [{"name": "Body", "components": [
    {"type": "Rigidbody", "fields": {"useGravity": false, "velocity": [1, 0, 0]}}]}]})");
  auto r =
      run("wait 0.1\nmove Body 5 0 0\nwait 0.1\nget Body Rigidbody velocity\n"
          "get Body Transform position\nquit",
          {"--scene", "Phys"});
  ASSERT_EQ(r.code, 0) << r.text.back();
  auto v = valuesOf(r);
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0], json::array({1, 0, 0}));
  // One frame of 0.1 s at 1 m/s after the jump: near 5.1, not back near 0.2.
  EXPECT_NEAR(v[1][0].get<double>(), 5.1, 0.03);
}

// Reads names of both kinds through one command: WalkSpeed and Shoot come from the controller's
// parameters, `speed` from the Animator's own fields. Jump is neither, so the run ends with an
// error after the first three answers are out. Shoot has no default in the file and reads as
// false.
TEST_F(SimTest, GetReadsAnimatorParametersByName) {
  // The scene names the controller only as "Ctl"; this table leads from that name to the file, so
  // the name has to agree in both places.
  writeFile("content/assets.json", R"({"AnimatorController": {"Ctl": "anim/ctl.json"}})");
  writeFile("content/anim/ctl.json", R"({"parameters": [
      {"name": "WalkSpeed", "type": "float", "default": 0.7}, {"name": "Shoot", "type": "flag"}],
    "defaultState": "Idle", "states": [{"name": "Idle"}]})");
  writeFile("content/scenes/Anim.json", R"({"objects": [{"name": "Robot", "components": [
    {"type": "Animator", "fields": {"controller": {"asset": "Ctl"}}}]}]})");
  auto r = run(
      "wait 0.1\nget Robot Animator WalkSpeed\nget Robot Animator Shoot\nget Robot Animator speed\n"
      "get Robot Animator Jump\nquit",
      {"--scene", "Anim"});
  EXPECT_EQ(r.code, Runner::kExitError);
  EXPECT_EQ(valuesOf(r), (std::vector<json>{0.7, false, 1}));
  ASSERT_FALSE(r.lines.empty());
  EXPECT_NE(r.lines.back().value("text", "").find("Animator has no field Jump"), std::string::npos)
      << r.text.back();
}

// A piece of background work that counts the runner's waits and never steps.
class StalledTask : public BackgroundTask {
 public:
  // Registers itself for its own lifetime. The destructor has to take it out again, or later runs
  // in this process would still find a task that no longer exists.
  StalledTask() { BackgroundWork::instance().add(this); }
  ~StalledTask() override { BackgroundWork::instance().remove(this); }
  // Returns at once and ignores the deadline, so the test spends no real time waiting. False tells
  // the runner that no step was made.
  bool waitForStep(std::chrono::steady_clock::time_point) override {
    ++waits;
    return false;
  }
  // Stays false so that the work remains pending and the runner has a reason to wait again in the
  // next frame.
  bool finished() const override { return false; }
  int waits = 0;
};

TEST_F(SimTest, RunnerWaitsForBackgroundWorkBeforeEachFrameAndGoesOnPastTheLimit) {
  // Declared before run() so that it is registered for the whole run.
  StalledTask task;
  auto r = run("at 0.3\nquit", {"--setting", "runner.waitLimitSeconds=0"});
  ASSERT_EQ(r.code, 0);
  // One wait for each of the frames at 0, 0.1, 0.2 and 0.3 s. The frame that holds `quit` counts
  // too, because the wait comes before its commands.
  EXPECT_EQ(task.waits, 4);  // frames 0 to 3
  auto warnings = r.of("log");
  // Counts log lines of every level, so this also relies on the start scene logging nothing by
  // itself.
  ASSERT_EQ(warnings.size(), 4u);
  for (size_t i = 0; i < warnings.size(); ++i) {
    EXPECT_EQ(warnings[i]["level"], "warning");
    EXPECT_EQ(warnings[i]["frame"], i);
  }
}

// A peer that sends 400 bytes every 0.3 s (above the low-speed floor) makes
// a step now and then; the frames between must not wait for it.
TEST_F(SimTest, ATricklingTransferHoldsNoFrame) {
  std::atomic<bool> over{false};
  ::tw::test::RawServer peer([&](int fd) {
    ::tw::test::readRequestHead(fd);
    ::tw::test::sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n");
    while (!over && ::tw::test::sendAll(fd, std::string(400, 'x')))
      for (int k = 0; k < 30 && !over; ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
  });
  WebRequest trickle(peer.url());
  const auto start = std::chrono::steady_clock::now();
  // 41 frames: held for each step of the peer they would take about 10 s.
  auto r = run("at 2\nquit", {"--frame-dt", "0.05", "--setting", "runner.frameWaitSeconds=0.25"});
  const double took =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  over = true;
  trickle.abort();
  EXPECT_EQ(r.code, 0);
  EXPECT_LT(took, 3.0);
}

// ---- errors ---------------------------------------------------------------

struct ErrorCase {
  const char* name;
  const char* script;
  const char* error;  // part of the error text
  // Tells when the mistake was found: 0 means before the first frame even if the script starts
  // with a wait, as with bad_selector; 1 means when the command ran after `wait 0.1`.
  int frame;
};

class RunnerErrors : public SimTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(RunnerErrors, StopTheRunWithOneErrorLineAndCode2) {
  // `scene` after the failing command must never answer.
  auto r = run(std::string(GetParam().script) + "\nscene\nquit");
  EXPECT_EQ(r.code, Runner::kExitError);
  // Fatal, because back() on an empty list is undefined.
  ASSERT_FALSE(r.lines.empty());
  const json& last = r.lines.back();
  EXPECT_EQ(last["type"], "error");
  EXPECT_NE(last.value("text", "").find(GetParam().error), std::string::npos) << last.dump();
  EXPECT_EQ(last["frame"], GetParam().frame);
  // With the check on the last line, this shows that the error is reported once and that nothing
  // is written after it.
  EXPECT_EQ(r.of("error").size(), 1u);
  EXPECT_TRUE(r.of("value", "scene").empty());
}

// The second group starts with `wait 0.1` so that the scene's objects exist and only the intended
// mistake is left. Some limits to know: index [9] needs ten objects, as counting starts at 0; 1e30
// has no fraction but does not fit the field, so it gets the same message as a word. The failed
// `until` starts at 0 and gives up after 0.3 s, in frame 3, and its message names the scene that
// is active instead.
INSTANTIATE_TEST_SUITE_P(
    Scripts, RunnerErrors,
    ::testing::Values(
        // Found before the first frame.
        ErrorCase{"unknown_command", "jump 3", "script line 1: unknown command \"jump\"", 0},
        ErrorCase{"negative_time", "at -1", "is no number of seconds", 0},
        ErrorCase{"bad_network", "network maybe", "network takes on or off", 0},
        ErrorCase{"prefs_not_whole", "setprefs k 1.5", "no 32-bit whole number", 0},
        ErrorCase{"unknown_condition", "until weather sunny 1", "no condition \"weather\"", 0},
        ErrorCase{"bad_selector", "wait 0.1\nget #Bad[x] SimProbe count", "an index [n] of digits",
                  0},
        ErrorCase{"bad_axis", "axis Horizontal lots", "is no number", 0},
        // Found when they run.
        ErrorCase{"no_object", "wait 0.1\nget Nope SimProbe count", "no object at path Nope", 1},
        ErrorCase{"no_type", "wait 0.1\nget Root Nope count", "no component type named Nope", 1},
        ErrorCase{"no_component", "wait 0.1\nget Other SimProbe count", "Other has no SimProbe", 1},
        ErrorCase{"no_field", "wait 0.1\nget Root SimProbe nope", "SimProbe has no field nope", 1},
        ErrorCase{"bad_value", "wait 0.1\nset Root SimProbe count many",
                  "SimProbe.count: expected a whole number", 1},
        ErrorCase{"huge_whole_number", "wait 0.1\nset Root SimProbe count 1e30",
                  "SimProbe.count: expected a whole number", 1},
        ErrorCase{"bad_reference", "wait 0.1\nset Root SimProbe target Nowhere",
                  "no object at path Nowhere", 1},
        ErrorCase{"no_operation", "wait 0.1\ncall Root SimProbe Fly",
                  "SimProbe has no operation Fly", 1},
        ErrorCase{"missing_argument", "wait 0.1\ncall Root SimProbe Add",
                  "Add takes a whole number", 1},
        ErrorCase{"bad_argument", "wait 0.1\ncall Root SimProbe Add x",
                  "Add takes a whole number, not \"x\"", 1},
        ErrorCase{"extra_argument", "wait 0.1\ncall Root SimProbe Bump 3", "Bump takes no argument",
                  1},
        ErrorCase{"bad_flag", "wait 0.1\ncall Root SimProbe Flag yes", "takes true or false", 1},
        ErrorCase{"no_static", "wait 0.1\ngetstatic SimProbe nope",
                  "SimProbe has no static field nope", 1},
        ErrorCase{"index_too_big", "wait 0.1\nget #SimProbe[9] SimProbe count",
                  "fewer than 10 objects carry a SimProbe", 1},
        ErrorCase{"field_not_reference", "wait 0.1\nget #SimProbe.label SimProbe count",
                  "is not a reference", 1},
        ErrorCase{"list_needs_index", "wait 0.1\nget #SimProbe.items SimProbe count", "is a list",
                  1},
        ErrorCase{"null_reference", "wait 0.1\nget #SimProbe[1].target SimProbe count",
                  "refers to no live object", 1},
        ErrorCase{"host_without_receiver", "wait 0.1\nhost Other Say hi",
                  "has no operation Say taking a text", 1},
        ErrorCase{"click_without_button", "wait 0.1\nclick Other", "Other has no Button", 1},
        ErrorCase{"destroyed_is_gone", "wait 0.1\ndestroy Other\nactive Other",
                  "no object at path Other", 1},
        ErrorCase{"until_times_out", "until scene Never 0.3",
                  "not met within 0.3 s (the active scene is Start)", 3}),
    [](const auto& info) { return std::string(info.param.name); });

struct ArgCase {
  const char* name;
  std::vector<std::string> args;
  // A piece of the message, found anywhere in it, so the wording around it may change.
  const char* error;
};

class RunnerArgs : public SimTest, public ::testing::WithParamInterface<ArgCase> {};

TEST_P(RunnerArgs, BadArgumentsStopBeforeTheFirstFrame) {
  auto r = run("quit", GetParam().args);
  EXPECT_EQ(r.code, Runner::kExitError);
  // A single line also proves that no scene was opened, since that would have written a line of
  // its own. The script is a plain `quit`, which alone would end with code 0.
  ASSERT_EQ(r.lines.size(), 1u) << r.text.back();
  EXPECT_EQ(r.lines[0]["type"], "error");
  EXPECT_NE(r.lines[0].value("text", "").find(GetParam().error), std::string::npos) << r.text[0];
}

// The word after an option is taken as its value even if it starts with a dash: `--seed -3` is
// refused as a number, not as an unknown option. The cases with /nonexistent rely on that folder
// being absent on the machine.
INSTANTIATE_TEST_SUITE_P(
    Options, RunnerArgs,
    ::testing::Values(
        ArgCase{"unknown", {"--fast"}, "unknown option \"--fast\""},
        ArgCase{"missing_value", {"--seed"}, "--seed needs a value"},
        ArgCase{
            "zero_frame_time", {"--frame-dt", "0"}, "--frame-dt needs a number of seconds above 0"},
        ArgCase{"word_frame_time", {"--frame-dt", "fast"}, "--frame-dt needs a number"},
        ArgCase{"negative_seed", {"--seed", "-3"}, "--seed needs a whole number"},
        ArgCase{"negative_index", {"--scene-index", "-1"}, "--scene-index needs a build index"},
        ArgCase{"index_past_build_list", {"--scene-index", "3"}, "the build list has 1 scenes"},
        ArgCase{
            "unknown_platform", {"--platform", "tv"}, "--platform is desktop, android or iphone"},
        ArgCase{
            "scene_and_index", {"--scene", "Start", "--scene-index", "0"}, "exclude each other"},
        ArgCase{"missing_scene", {"--scene", "Nowhere"}, "--scene Nowhere: no such scene"},
        ArgCase{"bad_setting", {"--setting", "novalue"}, "--setting needs KEY=VALUE"},
        ArgCase{"missing_content",
                {"--content", "/nonexistent/twinform"},
                "content folder /nonexistent/twinform does not exist"},
        ArgCase{
            "missing_script", {"--script", "/nonexistent/x.twscript"}, "cannot read the script"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimTest, PlatformAndSeedOptionsTakeEffect) {
  // `platform` answers in frame 0, before the start scene is created, so no wait is needed. For
  // the seed, the test asks only that the option is accepted.
  auto r = run("platform\nquit", {"--platform", "android", "--seed", "99"});
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(valuesOf(r), (std::vector<json>{"android"}));
}

TEST_F(SimTest, ListScenesNamesTheBuildListFirst) {
  // Gone has no scene file and must be left out of the answer. Another has a file but no place in
  // the build list, so it comes last with a null index, although its name sorts first.
  writeFile("content/build.json", R"({"scenes": ["Start", "Extra", "Gone"]})");
  writeFile("content/scenes/Another.json", R"({"objects": []})");
  auto r = run("", {"--list-scenes"});
  ASSERT_EQ(r.code, 0);
  ASSERT_EQ(r.lines.size(), 1u);
  EXPECT_EQ(r.text[0],
            "{\"t\":0,\"frame\":0,\"type\":\"value\",\"what\":\"scenes\",\"value\":["
            "{\"name\":\"Start\",\"index\":0},{\"name\":\"Extra\",\"index\":1},"
            "{\"name\":\"Another\",\"index\":null}]}");
  // Listing must leave the data folder untouched: the preferences store is not even created.
  EXPECT_FALSE(std::filesystem::exists(path("data/prefs.db")));
}

}  // namespace
}  // namespace tw::sim::test

namespace tw::sim::test {
namespace {

// A folder of bundles: the runner opens a scene from the first that holds
// it, lists what they hold, and names a damaged one without stopping.
TEST_F(SimTest, BundleScenesOpenAndListFromTheBundleFolder) {
  std::filesystem::create_directories(path("bundles"));
  // A failed ASSERT inside a lambda returns from the lambda only, so the test would go on and fail
  // again further down where the bundle is used.
  auto pack = [&](const std::string& file, const std::string& scene, const std::string& object) {
    BundleWriter w;
    ASSERT_TRUE(
        w.add("scenes/" + scene + ".json", R"({"objects": [{"name": ")" + object + R"("}]})"));
    std::string err;
    ASSERT_TRUE(w.writeFile(path("bundles/" + file), &err)) << err;
  };
  // Alpha and Beta hold a scene of the same name with different objects, so the object found tells
  // which bundle was opened.
  pack("Alpha.bundle", "TST_Far", "FromAlpha");
  pack("Beta.bundle", "TST_Far", "FromBeta");
  pack("Gamma.bundle", "TST_Other", "FromGamma");
  // The damaged bundle must give exactly one error in the listing. The text file next to it must
  // give none, so reading it would raise the count to 2.
  writeFile("bundles/Broken.bundle", "not a bundle");
  writeFile("bundles/notes.txt", "not looked at");

  auto r =
      run("wait 0.1\nactive FromAlpha\nquit", {"--bundles", path("bundles"), "--scene", "TST_Far"});
  // Had the scene come from Beta, `active FromAlpha` would find no object and end the run with an
  // error.
  ASSERT_EQ(r.code, 0) << r.text.back();
  EXPECT_EQ(valuesOf(r), (std::vector<json>{true}));

  auto list = run("", {"--bundles", path("bundles"), "--list-scenes"});
  // The damaged bundle is reported as a log line of level error, which does not change the exit
  // code.
  ASSERT_EQ(list.code, 0);
  json scenes;
  int errors = 0;
  for (auto& l : list.lines) {
    if (l["type"] == "value") scenes = l["value"];
    if (l["type"] == "log" && l["level"] == "error") {
      ++errors;
      EXPECT_NE(l["text"].get<std::string>().find("Broken.bundle"), std::string::npos) << l;
    }
  }
  EXPECT_EQ(errors, 1);
  // TST_Far appears once, under the bundle it would be opened from. Scenes of the content folder
  // come first and carry no "bundle" key; Extra has a null index here because this test writes no
  // build list that names it.
  EXPECT_EQ(scenes,
            (json::parse(R"([{"name": "Start", "index": 0}, {"name": "Extra", "index": null},
      {"name": "TST_Far", "index": null, "bundle": "Alpha"},
      {"name": "TST_Other", "index": null, "bundle": "Gamma"}])")));

  // A content folder of its own does not reach the build's bundles.
  auto alone = run("quit", {"--scene", "QEN_MainMenu"});
  EXPECT_EQ(alone.code, 2);
}

}  // namespace
}  // namespace tw::sim::test
