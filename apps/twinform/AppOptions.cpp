#include "apps/twinform/AppOptions.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "apps/sim/Options.h"

namespace tw::app {
namespace {

// The whole text must be one finite number: "12px" stops at the p and fails. The finite test
// matters because from_chars accepts "nan", which would slip through range checks such as d < 0 ||
// d > 1.
bool number(const std::string& s, double& v) {
  const char* b = s.data();
  auto r = std::from_chars(b, b + s.size(), v);
  return r.ec == std::errc() && r.ptr == b + s.size() && std::isfinite(v);
}

}  // namespace

std::string appUsage() {
  return std::string(R"(usage: twinform [OPTION]...
The game in a window (SDL2, OpenGL, OpenAL); the runner's options below work here too.

  --window WIDTHxHEIGHT   the window's size, each 64 to 16384 (default 1280x720)
  --fullscreen            full screen
  --portrait, --landscape a phone's aspect (405x720 without --window)
  --no-vsync              do not wait for the display's refresh
  --volume V              sound volume from 0 to 1
  --quality Q             auto (the default: steps down until the frames fit), low, medium
                          or high (multisampling, shadow map size, sky)
  --controls FILE         keys and pad buttons (default assets/controls.json, then
                          <app data folder>/controls.json)
  --screenshot-at S FILE.png
                          write the window's pixels after the first frame at or past S seconds
                          (repeatable)

The runner's options:
)") + std::string(sim::runnerUsage()) +
         "\nThe window adds exit code 4: the display's connection was lost (the store is written\n"
         "out first, as on a stop signal).";
}

bool takeAppOptions(std::vector<std::string>& args, AppOptions& o, std::string& err) {
  std::vector<std::string> rest;
  bool orientationGiven = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](const char* what) -> const std::string* {
      if (i + 1 >= args.size()) {
        err = a + " needs " + what;
        return nullptr;
      }
      return &args[++i];
    };
    if (a == "--help" || a == "-h" || a == "--version") {
      (a == "--version" ? o.version : o.help) = true;
      args.clear();
      return true;
    }
    if (a == "--window") {
      const std::string* v = value("WIDTHxHEIGHT");
      if (!v) return false;
      auto x = v->find('x');
      double w = 0, h = 0;
      if (x == std::string::npos || !number(v->substr(0, x), w) || !number(v->substr(x + 1), h) ||
          w < 64 || h < 64 || w > 16384 || h > 16384 || w != std::floor(w) || h != std::floor(h)) {
        err = "--window " + *v + ": expected WIDTHxHEIGHT, each 64 to 16384";
        return false;
      }
      o.width = static_cast<int>(w);
      o.height = static_cast<int>(h);
      o.sizeGiven = true;
    } else if (a == "--fullscreen") {
      o.fullscreen = true;
    } else if (a == "--portrait" || a == "--landscape") {
      o.portrait = a == "--portrait";
      orientationGiven = true;
    } else if (a == "--no-vsync") {
      o.vsync = false;
    } else if (a == "--volume") {
      const std::string* v = value("a volume from 0 to 1");
      double d = 0;
      if (!v) return false;
      if (!number(*v, d) || d < 0 || d > 1) {
        err = "--volume " + *v + ": expected a number from 0 to 1";
        return false;
      }
      o.volume = static_cast<float>(d);
    } else if (a == "--quality") {
      const std::string* v = value("auto, low, medium or high");
      if (!v) return false;
      if (*v != "auto" && *v != "low" && *v != "medium" && *v != "high") {
        err = "--quality " + *v + ": expected auto, low, medium or high";
        return false;
      }
      o.quality = *v;
    } else if (a == "--controls") {
      const std::string* v = value("a file");
      if (!v) return false;
      o.controls = *v;
    } else if (a == "--screenshot-at") {
      const std::string* t = value("SECONDS FILE.png");
      if (!t) return false;
      const std::string* f = value("a file after the seconds");
      double s = 0;
      if (!f) return false;
      if (!number(*t, s) || s < 0) {
        err = "--screenshot-at " + *t + ": expected seconds (0 or more)";
        return false;
      }
      if (f->empty()) {
        err = "--screenshot-at " + *t + ": the file name is empty";
        return false;
      }
      o.screenshots.push_back({s, *f});
    } else {
      if (a == "--frame-dt") o.fixedFrames = true;
      rest.push_back(a);
    }
  }
  if (o.portrait && !o.sizeGiven) {
    o.width = 405;
    o.height = 720;
  }
  // An orientation with a size turns the size to it (1280x720 --portrait
  // opens 720 wide and 1280 high).
  if (orientationGiven && o.sizeGiven && (o.portrait ? o.width > o.height : o.height > o.width))
    std::swap(o.width, o.height);
  std::stable_sort(o.screenshots.begin(), o.screenshots.end(),
                   [](const Screenshot& a, const Screenshot& b) { return a.at < b.at; });
  args = std::move(rest);
  return true;
}

}  // namespace tw::app
