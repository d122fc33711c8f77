#include "apps/sim/Options.h"

#include <charconv>
#include <cmath>

namespace tw::sim {

namespace {

// The whole text must be the number: from_chars stops at the first character it can't use, so
// "1.5s" leaves r.ptr short of the end and fails. The finite test is needed because from_chars
// accepts "inf" and "nan".
bool readDouble(const std::string& s, double& v) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc{} && r.ptr == s.data() + s.size() && std::isfinite(v);
}

// T sets the range. For uint64_t "-1" fails, as from_chars takes a minus sign only for signed
// types, and a number too large for T gives an error code instead of wrapping round.
template <class T>
bool readWhole(const std::string& s, T& v) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc{} && r.ptr == s.data() + s.size();
}

}  // namespace

std::string_view runnerUsage() {
  return R"(  --data-dir DIR          the data folder (stored values, cached bundles); default the
                          platform's own (~/.local/share/twinform on a desktop)
  --app-data-dir DIR      the app's own data folder (settings.json, controls.json, programs/)
  --content DIR           the app shell's content folder (build.json, scenes/, assets.json)
  --bundles DIR           content bundles (*.bundle) whose scenes --scene and --list-scenes reach
  --scene NAME            start in this scene (a bundle's too); --list-scenes names them
  --scene-index N         start in the build list's scene N (default 0)
  --list-scenes           print the scenes that can be opened, then end
  --frame-dt S            seconds a frame (default 1/60)
  --seed N                seed of the game's random numbers
  --max-seconds S         end after S seconds of unscaled time (default 600)
  --platform P            desktop, android or iphone
  --no-host | --host jni | --host-cmd "COMMAND"
                          no host, the JNI host, or a host process that reads the game's texts
                          on its standard input and answers "OBJECT OPERATION TEXT" lines
  --setting KEY=VALUE     override one of the settings (assets/settings.json documents each)
  --script FILE|-         run the commands of FILE (or standard input)
  --record FILE           write a replay of the run
  --replay FILE           play a replay back (its start and input come from the file)
  -h, --help              print this text
  --version               print the build

The script language (--script) is described in README.md, section "The runner's script
language"; whole flows of both games are in tests/game/flows/.

Exit codes: 0 the run ended normally (the store is written); 2 a bad argument, a script
command that could not be carried out, or a replay that went another way; 3 the run ended
but the store could not be written.)";
}

std::filesystem::path defaultContentDir() {
#ifdef TWINFORM_ASSETS_DIR
  return std::filesystem::path(TWINFORM_ASSETS_DIR) / "content";
#else
  // A relative path, so it depends on the folder the program is started from.
  return std::filesystem::path("assets") / "content";
#endif
}

bool parseOptions(const std::vector<std::string>& args, Options& o, std::string& err) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& v) {
      if (i + 1 >= args.size()) {
        err = a + " needs a value";
        return false;
      }
      v = args[++i];
      return true;
    };
    std::string v;
    if (a == "--help" || a == "-h") {
      o.help = true;
      return true;
    } else if (a == "--version") {
      o.version = true;
      return true;
    } else if (a == "--list-scenes") {
      o.listScenes = true;
    } else if (a == "--no-host") {
      o.noHost = true;
    } else if (a == "--data-dir" || a == "--app-data-dir" || a == "--content" || a == "--bundles") {
      if (!value(v)) return false;
      if (v.empty()) return err = a + " needs a folder", false;
      (a == "--data-dir"       ? o.dataDir
       : a == "--app-data-dir" ? o.appDataDir
       : a == "--content"      ? o.contentDir
                               : o.bundleDir) = v;
    } else if (a == "--scene") {
      if (!value(v)) return false;
      if (v.empty()) return err = "--scene needs a scene name", false;
      o.sceneName = v;
    } else if (a == "--scene-index") {
      int n = 0;
      if (!value(v)) return false;
      if (!readWhole(v, n) || n < 0)
        return err = "--scene-index needs a build index (0 or more), not \"" + v + "\"", false;
      o.sceneIndex = n;
    } else if (a == "--frame-dt") {
      if (!value(v)) return false;
      if (!readDouble(v, o.frameDt) || o.frameDt <= 0)
        return err = "--frame-dt needs a number of seconds above 0, not \"" + v + "\"", false;
    } else if (a == "--seed") {
      uint64_t n = 0;
      if (!value(v)) return false;
      if (!readWhole(v, n))
        return err = "--seed needs a whole number (0 or more), not \"" + v + "\"", false;
      o.seed = n;
    } else if (a == "--max-seconds") {
      if (!value(v)) return false;
      if (!readDouble(v, o.maxSeconds) || o.maxSeconds < 0)
        return err = "--max-seconds needs a number of seconds (0 or more), not \"" + v + "\"",
               false;
    } else if (a == "--platform") {
      if (!value(v)) return false;
      auto p = runtimePlatformFromName(v);
      if (!p) return err = "--platform is desktop, android or iphone, not \"" + v + "\"", false;
      o.platform = p;
    } else if (a == "--host-cmd") {
      if (!value(v)) return false;
      if (v.empty()) return err = "--host-cmd needs a command", false;
      o.hostCommand = v;
    } else if (a == "--host") {
      if (!value(v)) return false;
      if (v != "jni") return err = "--host takes jni, not \"" + v + "\"", false;
      o.hostJni = true;
    } else if (a == "--setting") {
      if (!value(v)) return false;
      size_t eq = v.find('=');
      if (eq == std::string::npos || eq == 0)
        return err = "--setting needs KEY=VALUE, not \"" + v + "\"", false;
      o.settings.push_back(v);
    } else if (a == "--script") {
      if (!value(v)) return false;
      if (v.empty()) return err = "--script needs a file or -", false;
      o.script = v;
    } else if (a == "--record" || a == "--replay") {
      if (!value(v)) return false;
      if (v.empty()) return err = a + " needs a file", false;
      (a == "--record" ? o.record : o.replay) = v;
    } else {
      err = "unknown option \"" + a + "\"";
      return false;
    }
  }
  if (o.sceneName && o.sceneIndex) {
    err = "--scene and --scene-index exclude each other";
    return false;
  }
  if (o.noHost + o.hostJni + o.hostCommand.has_value() > 1) {
    err = "--no-host, --host and --host-cmd exclude each other";
    return false;
  }
  if ((o.record || o.replay) && o.listScenes) {
    err = "--list-scenes plays nothing to record or replay";
    return false;
  }
  if (o.replay) {
    // The replay's start and input are the recording's; settings given
    // here stand where the recording names none (a sound backend).
    const char* clash = o.record                      ? "--record"
                        : o.script                    ? "--script"
                        : o.sceneName || o.sceneIndex ? "--scene"
                        : o.seed                      ? "--seed"
                        : o.platform                  ? "--platform"
                        : o.hostCommand || o.hostJni  ? "--host"
                                                      : nullptr;
    if (clash) {
      err = std::string("--replay takes its start and input from the file, not from ") + clash;
      return false;
    }
  }
  return true;
}

}  // namespace tw::sim
