#pragma once
// The headless runner: the app without window or sound device, stepped in
// frames of a fixed unscaled time, driven by a script and reporting what
// happens as one JSON object a line:
//   {"t":0.5,"frame":30,"type":"log","level":"info","text":"..."}
// Every event a system emits (engine.emit) becomes such a line, so sound,
// animation, host and ad lines need nothing here.
//
// Frame n starts at unscaled time n × frame-dt. Before each frame the runner
// waits (up to "runner.frameWaitSeconds" of real time) for background work to
// make its next step, and warns when it has made none for
// "runner.waitLimitSeconds"; the script's commands of a frame run in that frame's
// input phase, before its callbacks; the start scene is created in frame 0,
// after frame 0's commands.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "apps/sim/Options.h"
#include "apps/sim/Script.h"
#include "engine/math/Vector.h"

namespace tw {
class Engine;
class GameObject;
class Component;
class FolderSource;
class ContentServer;
class AppSettings;
class RefResolver;
}  // namespace tw

namespace tw::sim {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

class SimReplay;

class Runner {
 public:
  static constexpr int kExitOk = 0;
  static constexpr int kExitError = 2;
  // The run ended, but the settings store could not be written.
  static constexpr int kExitStoreUnwritten = 3;
  // The app's display went away under it (the window's X server ended); the
  // run ended there, the store written out.
  static constexpr int kExitDisplayLost = 4;

  using Output = std::function<void(std::string_view line)>;
  // Lines go to `out`; to standard output when it is empty.
  explicit Runner(Output out = {});
  ~Runner();
  Runner(const Runner&) = delete;
  Runner& operator=(const Runner&) = delete;

  // Parses the command line (without the program's name) and runs it.
  int run(const std::vector<std::string>& args);
  int run(const Options& options);

  // The script as text, used when the options name none (tests).
  void setScript(std::string text) { scriptText_ = std::move(text); }
  // Called once the engine is set up, before the first frame (tests).
  void onReady(std::function<void(Engine&)> fn) { onReady_ = std::move(fn); }

  // ---- for the app with a window ----
  // Called instead of the runner's own loop of fixed frames; it runs the
  // frames with frame() as the window shows them.
  using FrameLoop = std::function<void(Runner&)>;
  void setFrameLoop(FrameLoop loop) { frameLoop_ = std::move(loop); }
  // Runs one frame at unscaled time `t` of `dt` seconds: `input` (the
  // window's events), then the script's commands of that frame, in the frame's
  // input phase. False once the run is over (quit, an error, --max-seconds).
  bool frame(double t, double dt, const std::function<void()>& input = {});
  bool finished() const { return failed_ || quit_; }
  // The run cannot go back to its loop (its display is gone): ends it where
  // it is, as a stop signal ends it after a frame (the state line, a
  // recording's end, the store written out) with one warning line `why`.
  // The exit code for the process: kExitDisplayLost, kExitStoreUnwritten or
  // kExitError.
  int endNow(std::string_view why);
  // With --replay: frame() ignores `input`, `t` and `dt` and plays the
  // recorded frames. With --record, the window's input is recorded beside
  // each event it feeds: InputRecord::active() (engine/core/InputRecord.h).
  bool replaying() const;

  // ---- for commands ----
  // A command runs in a frame's input phase; it returns false after fail().
  using CommandFn = std::function<bool(Runner&, const Command&)>;
  // Adds (or replaces) a command; the built-in ones are there from the start.
  void addCommand(std::string name, CommandShape shape, CommandFn fn);

  Engine& engine() { return *engine_; }
  const Options& options() const { return options_; }
  double now() const { return now_; }

  // One output line of `type` with `fields` (an object), in their order.
  // Numbers print as they are: pass values that come from floats through
  // floatsShort().
  void print(std::string_view type, const ordered_json& fields);
  // {"type":"value","what":WHAT, ...extra, "value":VALUE}
  void printValue(std::string_view what, const ordered_json& value,
                  const ordered_json& extra = ordered_json::object());
  // Prints the error line; the run stops at once with exit code 2. Returns
  // false so that commands can `return runner.fail(...)`.
  bool fail(std::string_view why);

  // The selected object; null after fail() when nothing matches.
  GameObject* select(std::string_view selector);
  // `Type` or `Type[n]` on the object; null after fail().
  Component* component(GameObject& object, std::string_view spec);
  // Turns selectors, template and asset names in `set` values into objects.
  RefResolver& refs();

  // ---- hooks of other systems, by component type ----
  // `move` and `moveto`: after the transform is placed, for every component
  // on the object of (or derived from) the type: a physics body teleports.
  using MoveFn = std::function<void(Component&, Vec3)>;
  static void addMover(std::string typeName, MoveFn fn);
  // `get SEL COMP NAME` for names that are no registered field (an
  // animator's parameters); nullopt when the name is unknown there too.
  using FieldReadFn = std::function<std::optional<json>(const Component&, std::string_view name)>;
  static void addFieldReader(std::string typeName, FieldReadFn fn);
  // Puts the object's transform there, then runs the movers of its components.
  static void moveObject(GameObject& object, Vec3 position);
  static std::optional<json> readExtraField(const Component& c, std::string_view name);

 private:
  class Refs;
  struct Entry {
    CommandShape shape;
    CommandFn fn;
    // Checks the arguments before the run starts; empty when they are fine.
    std::function<std::string(const Command&)> check;
  };

  // The movers and readers of the runtime's own systems (SystemHooks.cpp).
  static void installSystemHooks();
  void addBuiltins();
  void addBuiltin(std::string name, CommandShape shape, CommandFn fn,
                  std::function<std::string(const Command&)> check = {});
  int start();
  bool setUp(std::string& err);
  bool openStore(std::string& err);
  void startContentServer(AppSettings& s);
  bool loadScript(std::string& err);
  bool requestStartScene(std::string& err);
  int listScenes();
  // The bundle files --scene and --list-scenes look into, in name order.
  std::vector<std::filesystem::path> bundleFiles() const;
  // Loads the first of them that holds `scene` (held by the runner); false
  // when none does.
  bool loadBundleWithScene(const std::string& scene);
  void runFrames();
  void runCommands();
  // Runs one command now; false (after its error line) when it fails.
  bool execute(const Command& c);
  // A waiting command: true when it is done and the script moves on.
  bool waitDone(const Command& c);
  bool conditionHolds(const Command& c);
  void writeLine(std::string line);
  void teardown();

  Output out_;
  Options options_;
  std::optional<std::string> scriptText_;
  std::function<void(Engine&)> onReady_;
  FrameLoop frameLoop_;
  std::map<std::string, Entry, std::less<>> commands_;

  std::unique_ptr<Engine> engine_;
  FolderSource* mainContent_ = nullptr;
  std::unique_ptr<ContentServer> contentServer_;
  std::unique_ptr<Refs> refs_;
  int logSink_ = 0;

  std::vector<Command> script_;
  size_t next_ = 0;
  const Command* current_ = nullptr;  // while a command runs, for its error line
  bool armed_ = false;                // the waiting command has set its aim
  double aim_ = 0;                    // the time the last wait aimed at
  double deadline_ = 0;               // of the `until` being waited on
  double waitLimit_ = 10;
  double frameWait_ = 0.25;
  std::function<void()> frameInput_;
  std::unique_ptr<SimReplay> replay_;  // with --record or --replay

  double now_ = 0;
  uint64_t frame_ = 0;
  bool failed_ = false;
  bool quit_ = false;

  // Texts sent to the host and log lines that an `until` of the script
  // names: how many the script waits for, how many came (no more than that)
  // and how many a wait has taken. Other lines are not kept, so a flood of
  // them costs nothing.
  struct Awaited {
    size_t wanted = 0;
    size_t seen = 0;
    size_t taken = 0;
  };
  using AwaitedTexts = std::map<std::string, Awaited, std::less<>>;
  void noteAwaited(AwaitedTexts& texts, std::string_view text);
  void collectAwaited();
  AwaitedTexts hostAwaited_;
  AwaitedTexts logAwaited_;
  // Until the script is read: what came, in order, up to a bound.
  std::vector<std::pair<bool, std::string>> early_;  // (is a host text, text)
  bool scriptRead_ = false;

  friend struct Builtins;
  friend class SimReplay;
};

}  // namespace tw::sim
