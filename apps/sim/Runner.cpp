#include "apps/sim/Runner.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>

#include "apps/content-server/ContentServer.h"
#include "apps/sim/JsonLine.h"
#include "apps/sim/Replay.h"
#include "apps/sim/Selector.h"
#include "engine/content/BundleManager.h"
#include "engine/core/AppSettings.h"
#include "engine/core/BackgroundWork.h"
#include "engine/core/Log.h"
#include "engine/core/SettingsStore.h"
#include "engine/platform/AdService.h"
#include "engine/platform/HostLayer.h"
#include "engine/platform/Platform.h"
#include "engine/platform/StopSignals.h"
#include "engine/runtime/Engine.h"
#include "engine/scene/AssetDatabase.h"
#include "game/GameTypes.h"
#include "game/host/ReciveAndroidMsgUtil.h"
#include "game/host/SendMsgAndroidUtil.h"

namespace tw::sim {

namespace fs = std::filesystem;

namespace {

// Clock comparisons treat differences below this as equal, as the engine's do.
constexpr double kClockEpsilon = 1e-6;

// These statics belong to the process, not to an engine. They are reset before an engine is made
// and after it is destroyed, so that no state of one run shows in the next.
void resetGameStatics() {
  game::SendMsgAndroidUtil::resetStatics();
  game::ReciveAndroidMsgUtil::resetStatics();
}

}  // namespace

// References written in `set` values and `call` arguments: selectors for
// objects and components, template names (or selectors of live objects used
// as templates), asset names.
class Runner::Refs : public RefResolver {
 public:
  // Keeps the runner rather than the engine, and reads engine_ and mainContent_ afresh on each
  // lookup.
  explicit Refs(Runner& r) : r_(r) {}

  GameObject* object(const json& j, std::string& err) override {
    if (!j.is_string()) {
      err = "expected a selector";
      return nullptr;
    }
    return resolveSelector(*r_.engine_, j.get_ref<const std::string&>(), err);
  }

  // Takes "Name" or {"template": "Name"}. A template wins over a live object that the same text
  // would select. When both lookups fail, the template's error is the one reported and the
  // selector's is dropped.
  GameObject* templ(const json& j, std::string& err) override {
    std::string name;
    if (j.is_string()) {
      name = j.get<std::string>();
    } else if (j.is_object() && j.contains("template") && j["template"].is_string()) {
      name = j["template"].get<std::string>();
    } else {
      err = "expected a template name";
      return nullptr;
    }
    std::string templErr;
    if (GameObject* t = r_.engine_->templateByName(name, &templErr)) return t;
    std::string selErr;
    if (GameObject* o = resolveSelector(*r_.engine_, name, selErr)) return o;
    err = templErr;
    return nullptr;
  }

  // Takes "Name" or {"asset": "Name"}. Judge the result by the pointer, not by err: a miss in the
  // first source may have left text there although the second source had the asset.
  std::shared_ptr<Asset> asset(std::string_view kind, const json& j, std::string& err) override {
    std::string name;
    if (j.is_string()) {
      name = j.get<std::string>();
    } else if (j.is_object() && j.contains("asset") && j["asset"].is_string()) {
      name = j["asset"].get<std::string>();
    } else {
      err = "expected an asset name";
      return nullptr;
    }
    // The active scene's source first (a bundle's assets), then the main content.
    Engine& e = *r_.engine_;
    const ContentSource* first =
        e.activeScene() ? e.sourceOfScene(e.activeScene()->name()) : nullptr;
    // The cast gives both entries one type, which a braced list in a range-for needs. Either may
    // be null: there may be no active scene, or no main content yet.
    for (const ContentSource* src : {first, static_cast<const ContentSource*>(r_.mainContent_)}) {
      if (!src) continue;
      if (auto a = e.assets().find(kind, name, *src, err)) return a;
    }
    return nullptr;
  }

 private:
  Runner& r_;
};

// An empty Output falls back to stdout, flushed after each line so that a program reading through
// a pipe sees a line as soon as it is written. The lambda in frameInput_ holds this, so the Runner
// must stay at its address.
Runner::Runner(Output out) : out_(std::move(out)) {
  if (!out_) {
    out_ = [](std::string_view line) {
      std::fwrite(line.data(), 1, line.size(), stdout);
      std::fputc('\n', stdout);
      std::fflush(stdout);
    };
  }
  frameInput_ = [this] { runCommands(); };
  addBuiltins();
}

Runner::~Runner() {
  teardown();
}

// Registering a known name replaces the whole entry, including a built-in's check, so loadScript()
// then has no early check for it. A function under "at", "wait", "until" or "quit" is not reached
// from a script: runCommands() handles those names itself.
void Runner::addCommand(std::string name, CommandShape shape, CommandFn fn) {
  commands_[std::move(name)] = Entry{shape, std::move(fn), {}};
}

void Runner::addBuiltin(std::string name, CommandShape shape, CommandFn fn,
                        std::function<std::string(const Command&)> check) {
  commands_[std::move(name)] = Entry{shape, std::move(fn), std::move(check)};
}

// ---- output -----------------------------------------------------------------

void Runner::writeLine(std::string line) {
  out_(line);
}

// Writes t, frame and type by hand so that they come first, and skips fields of the same names,
// which would give a line duplicate keys. At time 0.5 in frame 30, type "log" with {"text":"hi"}
// gives {"t":0.5,"frame":30,"type":"log","text":"hi"}. Fields that are not an object add nothing.
void Runner::print(std::string_view type, const ordered_json& fields) {
  // After an error the run has stopped: nothing more is reported.
  if (failed_) return;
  std::string line = "{\"t\":";
  appendJson(line, ordered_json(now_));
  line += ",\"frame\":";
  line += std::to_string(frame_);
  line += ",\"type\":";
  appendJson(line, ordered_json(std::string(type)));
  if (fields.is_object()) {
    for (auto it = fields.begin(); it != fields.end(); ++it) {
      if (it.key() == "t" || it.key() == "frame" || it.key() == "type") continue;
      line += ',';
      appendJson(line, ordered_json(it.key()));
      line += ':';
      appendJson(line, it.value());
    }
  }
  line += '}';
  writeLine(std::move(line));
}

// Puts "what" first and "value" last, with the extra fields between. An extra field named "what"
// replaces the given one, while one named "value" is overwritten by the real value.
void Runner::printValue(std::string_view what, const ordered_json& value,
                        const ordered_json& extra) {
  ordered_json fields = ordered_json::object();
  fields["what"] = std::string(what);
  if (extra.is_object())
    for (auto it = extra.begin(); it != extra.end(); ++it) fields[it.key()] = it.value();
  fields["value"] = value;
  print("value", fields);
}

// Only the first failure of a run is reported; later calls do nothing. It returns false in both
// cases, so a command can end with "return fail(...)". While a command runs, current_ adds its
// line number and source text in front.
bool Runner::fail(std::string_view why) {
  if (failed_) return false;
  std::string text(why);
  if (current_)
    text = "line " + std::to_string(current_->line) + ": " + current_->source + ": " + text;
  // Print before setting failed_: print() drops everything once the flag is set, this line
  // included.
  print("error", ordered_json{{"text", text}});
  failed_ = true;
  return false;
}

// A selector that finds nothing fails the run, not just the call. Code that only wants to test for
// an object calls resolveSelector() itself, as conditionHolds() does.
GameObject* Runner::select(std::string_view selector) {
  std::string err;
  GameObject* o = resolveSelector(*engine_, selector, err);
  if (!o) fail(err);
  return o;
}

RefResolver& Runner::refs() {
  return *refs_;
}

Component* Runner::component(GameObject& object, std::string_view spec) {
  std::string err;
  Component* c = componentOn(object, spec, err);
  if (!c) fail(err);
  return c;
}

// ---- the run ----------------------------------------------------------------

int Runner::run(const std::vector<std::string>& args) {
  Options o;
  std::string err;
  if (!parseOptions(args, o, err)) {
    failed_ = false;
    now_ = 0;
    frame_ = 0;
    fail(err);
    return kExitError;
  }
  if (o.help) {
    out_(std::string("usage: twinform-sim [OPTION]...\n"
                     "The app without window or sound device, in frames of fixed length, printing"
                     " one JSON object a line.\n\n") +
         std::string(runnerUsage()));
    return kExitOk;
  }
  if (o.version) {
    out_("twinform-sim " + std::string(buildId()));
    return kExitOk;
  }
  return run(o);
}

int Runner::run(const Options& options) {
  teardown();
  // A copy, because the start changes it: a replay turns its recorded start into options, and
  // setUp() fills in the host that the settings ask for.
  options_ = options;
  script_.clear();
  next_ = 0;
  current_ = nullptr;
  armed_ = false;
  aim_ = deadline_ = now_ = 0;
  frame_ = 0;
  failed_ = quit_ = false;
  hostAwaited_.clear();
  logAwaited_.clear();
  early_.clear();
  // Until the script is read, noteAwaited() queues lines instead of counting them.
  scriptRead_ = false;
  int rc = kExitError;
  try {
    rc = start();
  } catch (const std::exception& e) {
    // A component or system that throws must not take the run down without
    // a word: one error line, code 2.
    fail(std::string("stopped by an exception: ") + e.what());
    rc = kExitError;
  }
  teardown();
  return rc;
}

int Runner::start() {
  installSystemHooks();
  resetGameStatics();
  engine_ = std::make_unique<Engine>();
  refs_ = std::make_unique<Refs>(*this);
  logSink_ = Log::addSink([this](LogLevel level, std::string_view text) {
    noteAwaited(logAwaited_, text);
    print("log", ordered_json{{"level", logLevelName(level)}, {"text", std::string(text)}});
  });
  engine_->addObserver([this](std::string_view type, const json& fields) {
    if (type == "host" && fields.is_object() && fields.contains("text") &&
        fields["text"].is_string())
      noteAwaited(hostAwaited_, fields["text"].get<std::string>());
    print(type, ordered_json(floatsShort(fields)));
  });
  engine_->addSceneListener([this](const Scene& s) {
    print("scene", ordered_json{{"name", s.name()},
                                {"index", s.buildIndex() >= 0 ? ordered_json(s.buildIndex())
                                                              : ordered_json(nullptr)}});
  });
  registerGameTypes();

  std::string err;
  if (options_.replay) {
    replay_ = SimReplay::forReplay(*this, options_, err);
    if (!replay_) return fail(err), kExitError;
  } else if (options_.record) {
    replay_ = SimReplay::forRecord(*this);
  }
  if (!setUp(err)) {
    fail(err);
    return kExitError;
  }
  if (options_.listScenes) return listScenes();
  const bool storeOpen = openStore(err);
  // A second stop signal ends the run at once, but writes the store first.
  StopSignals::guardStore(&engine_->prefs());
  if (!storeOpen || !loadScript(err) || !requestStartScene(err)) {
    fail(err);
    return kExitError;
  }
  if (onReady_) onReady_(*engine_);
  if (failed_) return kExitError;

  if (frameLoop_)
    frameLoop_(*this);
  else
    runFrames();
  if (replay_ && !replay_->finish(engine_->frameCount())) return kExitError;
  if (failed_) return kExitError;
  std::string stop = StopSignals::describe();
  bool flushed = stop.empty() ? engine_->prefs().flush() : flushForStop(engine_->prefs(), stop);
  return flushed ? kExitOk : kExitStoreUnwritten;
}

int Runner::endNow(std::string_view why) {
  if (!engine_) return kExitError;
  int code = kExitDisplayLost;
  if ((replay_ && !replay_->finish(engine_->frameCount())) || failed_) code = kExitError;
  const bool flushed = engine_->prefs().flush();
  Log::warning(std::string(why) + (flushed && engine_->prefs().isOpen()
                                       ? "; the run ends here, the settings store is written out"
                                       : "; the run ends here"));
  Log::drainQueued();
  if (!flushed && code == kExitDisplayLost) code = kExitStoreUnwritten;
  return code;
}

bool Runner::setUp(std::string& err) {
  Engine& e = *engine_;
  Platform& p = e.platform();
  fs::path data = options_.dataDir ? *options_.dataDir : p.persistentDataPath();
  if (data.empty()) data = Platform::defaultDesktopDataPath();
  if (data.empty()) {
    err = "no data folder is known (no $XDG_DATA_HOME or home folder): give --data-dir";
    return false;
  }
  p.setPersistentDataPath(data);
  if (options_.appDataDir) p.setAppDataPath(*options_.appDataDir);
  if (options_.platform) p.setPlatform(*options_.platform);
  p.setNetworkOverride(true);
  p.setOpenHandler([&e](std::string_view address) {
    e.emit("open", json{{"address", std::string(address)}});
  });
  p.setSleepTimeoutHandler([&e](int timeout) {
    e.emit("screen", json{{"sleep", timeout > 0 ? json(timeout)
                                                : json(Platform::sleepTimeoutName(timeout))}});
  });

  AppSettings& s = e.settings();
  s.loadFile(AppSettings::shippedFile());
  s.loadFile(p.appDataPath() / "settings.json");
  if (options_.hostCommand) s.set("host.command", *options_.hostCommand);
  for (const auto& kv : options_.settings) {
    std::string why;
    if (!s.applyOverride(kv, &why)) {
      err = "--setting " + kv + ": " + why;
      return false;
    }
  }
  waitLimit_ = s.getNumberIn("runner.waitLimitSeconds", 10, 0, 86400);
  frameWait_ = s.getNumberIn("runner.frameWaitSeconds", 0.25, 0, 60);
  if (options_.seed) e.random().reseed(*options_.seed);

  startContentServer(s);

  // The settings may ask for a host too; the command line wins.
  if (!options_.noHost && !options_.hostJni && !options_.hostCommand) {
    if (s.get("host.backend") == "jni")
      options_.hostJni = true;
    else if (!s.get("host.command").empty())
      options_.hostCommand = s.get("host.command");
  }
  if (options_.noHost) {
    HostLayer::setBackend(nullptr);
  } else if (options_.hostJni) {
    auto jni = makeJniHost(s.get("host.classPath"));
    if (!jni) {
      err = "--host jni: no Java host could be started (host.classPath \"" +
            s.get("host.classPath") + "\")";
      return false;
    }
    HostLayer::setBackend(std::move(jni));
  } else if (options_.hostCommand) {
    double wait = s.getNumberIn("host.answerWaitSeconds", 0.2, 0, 60);
    // A frame waits for the host's answer as long as it was asked to.
    frameWait_ = std::max(frameWait_, wait);
    HostLayer::setBackend(makePipeHost(*options_.hostCommand,
                                       std::chrono::milliseconds(static_cast<long>(wait * 1000))));
  } else {
    HostLayer::setBackend(makeRecordingHost());
  }
  AdService::instance().reset();
  AdService::instance().setBackend(makeHeadlessAds());

  fs::path content = options_.contentDir ? *options_.contentDir : defaultContentDir();
  std::error_code ec;
  if (!fs::is_directory(content, ec)) {
    err = "content folder " + content.string() + " does not exist";
    return false;
  }
  auto src = std::make_unique<FolderSource>(content);
  mainContent_ = src.get();
  e.setMainContent(std::move(src));
  return true;
}

// The app serves its own built bundles in-process unless told otherwise, so
// that a fresh start downloads, caches, loads and plays with no set-up; the
// shipped addresses name a placeholder origin that is pointed at it.
void Runner::startContentServer(AppSettings& s) {
  // Only the exact value "off" turns the server off.
  if (s.get("content.server", "on") == "off") return;
  constexpr std::string_view kPlaceholder = "http://127.0.0.1:8765/";
  contentServer_ = std::make_unique<ContentServer>(TWINFORM_BUNDLE_DIR);
  std::string why;
  // Port 0 lets the system pick a free port, so runs side by side do not collide. A failed start
  // costs only a warning, and the addresses stay as they were.
  if (!contentServer_->start(0, "127.0.0.1", &why)) {
    Log::warning("the app's content server did not start: " + why);
    contentServer_.reset();
    return;
  }
  // Only a value that begins with the placeholder is changed, so an address set by the user
  // stands. The placeholder followed by "a/b" becomes the server's url("a/b").
  for (const char* key : {"content.bundle.Qenmara", "content.bundle.Zyrvane", "content.list"}) {
    std::string v = s.get(key);
    if (v.starts_with(kPlaceholder)) s.set(key, contentServer_->url(v.substr(kPlaceholder.size())));
  }
}

bool Runner::openStore(std::string& err) {
  const fs::path& data = engine_->platform().persistentDataPath();
  std::error_code ec;
  fs::create_directories(data, ec);
  // The folder itself is tested, not the result of creating it: what matters is that it exists
  // now.
  if (!fs::is_directory(data, ec)) {
    err = "data folder " + data.string() + " cannot be made";
    return false;
  }
  // A replay's store starts with the recorded values and stays in memory.
  if (replay_ && replay_->replaying()) return replay_->start(err);
  // A store that cannot be used says so in its own log line and lives in memory.
  engine_->prefs().open(data / "prefs.db");
  // A recording starts only after the store is open, since the stored values are part of its
  // start. Without a recording there is nothing more to do.
  return !replay_ || replay_->start(err);
}

// The text comes from --script ("-" reads standard input to its end), else from a text set in the
// program. With neither it is empty, and the run has no commands.
bool Runner::loadScript(std::string& err) {
  if (replay_ && replay_->replaying()) return true;
  std::string text;
  if (options_.script) {
    if (*options_.script == "-") {
      text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    } else {
      std::ifstream in(*options_.script, std::ios::binary);
      if (!in) {
        err = "cannot read the script " + *options_.script;
        return false;
      }
      std::ostringstream s;
      s << in.rdbuf();
      text = s.str();
    }
  } else if (scriptText_) {
    text = *scriptText_;
  }
  auto shapeOf = [this](std::string_view name) -> const CommandShape* {
    auto it = commands_.find(name);
    return it == commands_.end() ? nullptr : &it->second.shape;
  };
  std::string why;
  if (!parseScript(text, shapeOf, script_, why)) {
    err = "script " + why;
    return false;
  }
  // Before the checks and before frame 0: lines logged so far are matched against the script's
  // waits here.
  collectAwaited();
  for (const Command& c : script_) {
    // Looks up without testing for end(), so it relies on the parse having accepted only names
    // that shapeOf knows; "at", "wait" and "until" need entries in the table too. Checking all
    // arguments now stops a bad script before any of it has run.
    const Entry& entry = commands_.find(c.name)->second;
    if (!entry.check) continue;
    std::string bad = entry.check(c);
    if (!bad.empty()) {
      err = "script line " + std::to_string(c.line) + ": " + c.source + ": " + bad;
      return false;
    }
  }
  return true;
}

bool Runner::requestStartScene(std::string& err) {
  Engine& e = *engine_;
  if (options_.sceneName) {
    std::string resolved = e.resolveSceneName(*options_.sceneName);
    if (!e.sourceOfScene(resolved) && !loadBundleWithScene(resolved)) {
      err = "--scene " + *options_.sceneName +
            ": no such scene in the content or its bundles (--list-scenes lists them)";
      return false;
    }
    return e.loadScene(*options_.sceneName);
  }
  int index = options_.sceneIndex.value_or(0);
  const auto& build = e.buildList();
  if (index >= static_cast<int>(build.size()) ||
      !e.sourceOfScene(build[static_cast<size_t>(index)])) {
    err = build.empty() ? "the content has no build list (build.json) to start from"
                        : "--scene-index " + std::to_string(index) + ": the build list has " +
                              std::to_string(build.size()) + " scenes";
    if (index < static_cast<int>(build.size()))
      err = "build index " + std::to_string(index) + " names " + build[static_cast<size_t>(index)] +
            ", which the content does not have";
    return false;
  }
  return e.loadScene(index);
}

// Goes through the build list, the content's other scenes, then the bundles, and keeps the first
// entry of a name seen again in a later group. With A and B in the build list, C in the content
// and C and D in a bundle, the result is A 0, B 1, C null, and D null with the bundle's name.
int Runner::listScenes() {
  Engine& e = *engine_;
  ordered_json list = ordered_json::array();
  std::vector<std::string> listed;
  const auto& build = e.buildList();
  for (size_t i = 0; i < build.size(); ++i) {
    // A scene missing from the content is left out, but the others keep their real build index.
    if (!e.sourceOfScene(build[i])) continue;
    list.push_back(ordered_json{{"name", build[i]}, {"index", static_cast<int>(i)}});
    listed.push_back(build[i]);
  }
  for (const std::string& name : e.allSceneNames()) {
    if (std::find(listed.begin(), listed.end(), name) != listed.end()) continue;
    list.push_back(ordered_json{{"name", name}, {"index", nullptr}});
    listed.push_back(name);
  }
  for (const fs::path& file : bundleFiles()) {
    std::string why;
    auto image = BundleImage::readFile(file, why);
    if (!image) {
      Log::error(why);
      continue;
    }
    for (const std::string& name : BundleSource(file, std::move(*image)).sceneNames()) {
      if (std::find(listed.begin(), listed.end(), name) != listed.end()) continue;
      list.push_back(
          ordered_json{{"name", name}, {"index", nullptr}, {"bundle", file.stem().string()}});
      listed.push_back(name);
    }
  }
  printValue("scenes", list);
  return kExitOk;
}

// With a content folder given and no bundle folder, there are no bundles: the built ones belong to
// the default content.
std::vector<fs::path> Runner::bundleFiles() const {
  fs::path dir;
  if (options_.bundleDir) {
    dir = *options_.bundleDir;
  } else if (!options_.contentDir) {
    dir = TWINFORM_BUNDLE_DIR;
  } else {
    return {};
  }
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() == ".bundle" && it->is_regular_file(ec)) files.push_back(it->path());
  }
  // Only a folder the user named is worth a warning; a missing default folder just gives an empty
  // list.
  if (ec && options_.bundleDir) Log::warning("--bundles " + dir.string() + ": " + ec.message());
  // Directory order is unspecified. Sorting makes the listing, and the bundle chosen for a scene,
  // the same from run to run.
  std::sort(files.begin(), files.end());
  return files;
}

// Loads bundles in turn under the owner name "runner" until one has the scene. That one stays
// loaded; those without it are released again.
bool Runner::loadBundleWithScene(const std::string& scene) {
  auto& bundles = engine_->system<BundleManager>();
  for (const fs::path& file : bundleFiles()) {
    auto bundle = bundles.load(file, "runner");
    if (!bundle) continue;
    if (bundle->hasScene(scene)) return true;
    bundles.unload(bundle.get(), "runner");
  }
  return false;
}

void Runner::runFrames() {
  using namespace std::chrono;
  const double dt = options_.frameDt;
  const auto limit = duration_cast<steady_clock::duration>(duration<double>(waitLimit_));
  // A peer that trickles makes a step now and then: a frame never waits
  // long for it, and the warning comes once the work has been still for the
  // whole limit.
  const auto frameWait =
      duration_cast<steady_clock::duration>(duration<double>(std::min(waitLimit_, frameWait_)));
  bool still = false;
  steady_clock::time_point stillSince{};
  for (uint64_t n = 0; !failed_ && !quit_; ++n) {
    double t = static_cast<double>(n) * dt, frameDt = dt;
    if (replay_ && replay_->replaying()) {
      if (!replay_->frameDue(n)) break;
      replay_->frameTimes(n, t, frameDt);
    } else if (t + kClockEpsilon >= options_.maxSeconds) {
      break;
    }
    if (StopSignals::requested()) break;  // the run ends as at its end: flushed
    frame_ = n;
    now_ = t;
    const auto start = steady_clock::now();
    if (BackgroundWork::instance().waitForNews(start + frameWait)) {
      still = false;
    } else {
      if (!still) stillSince = start;
      still = true;
      if (steady_clock::now() - stillSince >= limit) {
        std::ostringstream msg;
        msg << "runner: background work made no progress within " << waitLimit_
            << " s of real time; the frame goes on";
        Log::warning(msg.str());
        still = false;
      }
    }
    if (replay_) replay_->beforeFrame(n, t, frameDt);
    engine_->runFrame(t, frameDt, frameInput_);
    if (replay_ && !replay_->afterFrame(n)) break;
  }
}

// Plays one frame for an outside frame loop, as runFrames() does for its own but without waiting
// for background work. False means the loop should stop; the frame may have been played all the
// same.
bool Runner::frame(double t, double dt, const std::function<void()>& input) {
  // A replay plays the recorded frames with the recorded input: the
  // window's clock and events are not the game's then.
  const bool replay = replaying();
  if (failed_ || quit_) return false;
  if (replay ? !replay_->frameDue(frame_) : t + kClockEpsilon >= options_.maxSeconds) return false;
  if (replay) replay_->frameTimes(frame_, t, dt);
  now_ = t;
  if (replay_) replay_->beforeFrame(frame_, t, dt);
  // In a replay the recorded input stands in for both the window's input and the script. Otherwise
  // the window's input goes first, then the script's commands, within the same frame.
  engine_->runFrame(t, dt, [&] {
    if (replay) return replay_->input();
    if (input) input();
    runCommands();
  });
  bool same = !replay_ || replay_->afterFrame(frame_);
  ++frame_;
  return same && !failed_ && !quit_;
}

bool Runner::replaying() const {
  return replay_ && replay_->replaying();
}

// Runs as many commands as it can in one frame. next_ moves on only after a command is done, so an
// unmet wait is asked again next frame. "quit" leaves the rest of the script unrun, but the
// current frame still finishes.
void Runner::runCommands() {
  while (!failed_ && !quit_ && next_ < script_.size()) {
    const Command& c = script_[next_];
    if (c.name == "at" || c.name == "wait" || c.name == "until") {
      if (!waitDone(c)) return;
    } else if (c.name == "quit") {
      quit_ = true;
      return;
    } else if (!execute(c)) {
      return;
    }
    ++next_;
  }
}

bool Runner::execute(const Command& c) {
  const Entry& entry = commands_.find(c.name)->second;
  // Set while the command runs so that fail() can name it. If the command throws, it stays set,
  // and the error line from run() names the command too.
  current_ = &c;
  if (replay_) replay_->noteCommand(c);
  bool ok = entry.fn(*this, c);
  // Shows only if the command gave no reason of its own, since fail() keeps the first message.
  if (!ok) fail("cannot be carried out");
  current_ = nullptr;
  return ok;
}

bool Runner::waitDone(const Command& c) {
  double v = 0;
  readNumber(c.args.back(), v);
  if (c.name != "until") {
    if (!armed_) {
      // "wait" counts from the last aim, not from the frame that met it, so lateness does not add
      // up. With 0.25 s frames, "at 1" is met at 1, a "wait 0.1" aims at 1.1 and is met at 1.25,
      // and a second one aims at 1.2 and passes in that same frame.
      aim_ = c.name == "at" ? v : aim_ + v;
      armed_ = true;
    }
    if (now_ + kClockEpsilon < aim_) return false;
    armed_ = false;
    return true;
  }
  if (!armed_) {
    deadline_ = now_ + v;
    armed_ = true;
  }
  // Tested before the deadline, so a condition that comes true on the last frame still counts. A
  // limit of 0 gives it one try.
  if (conditionHolds(c)) {
    // A "wait" after an "until" counts from the moment the condition held.
    aim_ = now_;
    armed_ = false;
    return true;
  }
  if (now_ + kClockEpsilon >= deadline_) {
    std::string why = "not met within " + c.args.back() + " s";
    if (c.args[0] == "scene")
      why += engine_->activeScene()
                 ? " (the active scene is " + engine_->activeScene()->name() + ")"
                 : " (no scene is active)";
    current_ = &c;
    fail(why);
    current_ = nullptr;
  }
  return false;
}

namespace {
// Takes one occurrence of `text` that no earlier wait has taken.
template <class Texts>
bool takeOne(Texts& texts, const std::string& text) {
  // With two waits for the same text and one such line, the first wait takes it and the second
  // stays unmet until the text comes again.
  auto it = texts.find(text);
  if (it == texts.end() || it->second.seen <= it->second.taken) return false;
  ++it->second.taken;
  return true;
}
}  // namespace

void Runner::noteAwaited(AwaitedTexts& texts, std::string_view text) {
  if (!scriptRead_) {
    // Lines before the script is read (set-up, a host starting) may still
    // be waited for; a flood of them is not kept whole.
    constexpr size_t kEarlyLines = 10000;
    // The flag tells which of the two maps the line belongs to, as the counts are not known yet.
    if (early_.size() < kEarlyLines) early_.emplace_back(&texts == &hostAwaited_, text);
    return;
  }
  // Only texts that the script waits for are counted, by exact match and up to the number of waits
  // for them, so a long run's output does not pile up here.
  auto it = texts.find(text);
  if (it != texts.end() && it->second.seen < it->second.wanted) ++it->second.seen;
}

void Runner::collectAwaited() {
  for (const Command& c : script_) {
    if (c.name != "until" || c.args.size() < 3) continue;
    if (c.args[0] == "host") ++hostAwaited_[c.args[1]].wanted;
    if (c.args[0] == "log") ++logAwaited_[c.args[1]].wanted;
  }
  // Must be set before the queued lines are passed on: otherwise noteAwaited() would append to
  // early_ while this loop walks it.
  scriptRead_ = true;
  for (auto& [host, text] : early_) noteAwaited(host ? hostAwaited_ : logAwaited_, text);
  early_.clear();
  early_.shrink_to_fit();
}

// For "host" and "log" a true answer uses up one line, so ask only when the wait will act on it. A
// selector that finds nothing is false for both object kinds: a missing object does not count as
// inactive.
bool Runner::conditionHolds(const Command& c) {
  const std::string& kind = c.args[0];
  const std::string& arg = c.args[1];
  if (kind == "scene") return engine_->activeScene() && engine_->activeScene()->name() == arg;
  if (kind == "host") return takeOne(hostAwaited_, arg);
  if (kind == "log") return takeOne(logAwaited_, arg);
  std::string err;
  GameObject* o = resolveSelector(*engine_, arg, err);
  if (!o) return false;
  return kind == "active" ? o->activeInHierarchy() : !o->activeInHierarchy();
}

void Runner::teardown() {
  if (engine_) {
    StopSignals::guardStore(nullptr);
    // Lines other threads wrote after the last frame.
    Log::drainQueued();
    // The host first: its reader thread posts to the engine.
    HostLayer::setBackend(nullptr);
    engine_.reset();
    refs_.reset();
    mainContent_ = nullptr;
    AdService::instance().reset();
    resetGameStatics();
  }
  // After the engine: a replay's own data folder goes with it.
  replay_.reset();
  if (logSink_) {
    Log::removeSink(logSink_);
    logSink_ = 0;
  }
}

}  // namespace tw::sim
