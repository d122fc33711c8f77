#pragma once
// The windowed app's own options, taken out of the command line before the
// rest goes to the runner's parser (the same options as twinform-sim):
//   --window WIDTHxHEIGHT  --fullscreen  --portrait | --landscape  --no-vsync
//   --volume 0..1  --quality auto|low|medium|high  --controls FILE
//   --screenshot-at SECONDS FILE.png (repeatable)  --help | -h  --version
// With --frame-dt given the app steps fixed frames of that length (repeatable
// runs, the screenshot test); without, frames follow the real clock.
#include <optional>
#include <string>
#include <vector>

namespace tw::app {

struct Screenshot {
  double at = 0;
  std::string file;
};

struct AppOptions {
  int width = 1280;
  int height = 720;
  bool sizeGiven = false;
  bool fullscreen = false;
  bool portrait = false;
  bool vsync = true;
  float volume = 1;
  std::string quality = "auto";
  std::optional<std::string> controls;
  std::vector<Screenshot> screenshots;  // in time order
  bool fixedFrames = false;
  bool help = false;     // --help / -h: print the usage and end
  bool version = false;  // --version: print the build and end
};

// The app's usage text: its own options, then the runner's.
std::string appUsage();

// Takes the app's options out of `args` (what remains is for the runner).
// False with the reason in `err` on a bad value.
bool takeAppOptions(std::vector<std::string>& args, AppOptions& out, std::string& err);

}  // namespace tw::app
