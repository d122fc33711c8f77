#pragma once
// The runner's command line:
//   twinform-sim [--data-dir DIR] [--app-data-dir DIR] [--content DIR]
//                [--bundles DIR] [--scene NAME | --scene-index N] [--frame-dt S] [--seed N]
//                [--max-seconds S] [--platform desktop|android|iphone] [--no-host]
//                [--host-cmd COMMAND | --host jni] [--setting KEY=VALUE]...
//                [--script FILE|-] [--record FILE]
//   twinform-sim --replay FILE [--data-dir DIR] [--app-data-dir DIR] [--content DIR]
//                [--bundles DIR] [--no-host] [--setting KEY=VALUE]...
//   twinform-sim --list-scenes [--content DIR] [--bundles DIR]
//   twinform-sim --help | -h | --version
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/platform/Platform.h"

namespace tw::sim {

struct Options {
  std::optional<std::filesystem::path> dataDir;
  std::optional<std::filesystem::path> appDataDir;
  std::optional<std::filesystem::path> contentDir;
  // Content bundles (*.bundle) whose scenes --scene and --list-scenes reach;
  // the build's own bundles when neither this nor --content is given.
  std::optional<std::filesystem::path> bundleDir;
  std::optional<std::string> sceneName;
  std::optional<int> sceneIndex;
  double frameDt = 1.0 / 60.0;
  std::optional<uint64_t> seed;
  double maxSeconds = 600;
  std::optional<RuntimePlatform> platform;
  // Host backend: the recording one unless --no-host (none) or one of these.
  bool noHost = false;
  std::optional<std::string> hostCommand;
  bool hostJni = false;
  std::vector<std::string> settings;  // KEY=VALUE, in order
  std::optional<std::string> script;  // a file, or "-" for standard input
  bool listScenes = false;
  // Record and replay (apps/sim/Replay.h): a replay takes the start and the
  // input from its file.
  std::optional<std::string> record;
  std::optional<std::string> replay;
  // --help / -h and --version: print and end (code 0); the rest is not read.
  bool help = false;
  bool version = false;
};

// False with the reason in `err` on an unknown option, a missing or bad value
// or options that exclude each other.
bool parseOptions(const std::vector<std::string>& args, Options& out, std::string& err);

// The runner's options, exit codes and where the script language is
// described, for --help (the windowed app prints them after its own).
std::string_view runnerUsage();

// The content folder when --content is not given.
std::filesystem::path defaultContentDir();

}  // namespace tw::sim
