// The host in the browser, instead of engine/platform/PipeHost.cpp: the page
// is the layer the app is embedded in. Each text the game hands a host object
// goes to the page as the pipe host writes it to its process (one line, line
// breaks made spaces), as a "twinform-host" event on the window whose detail
// is the line; the page answers with lines "OBJECT OPERATION TEXT" through
// Module.twinformHostPost(line), checked and queued for the main thread as
// the pipe host's answers are. With no listener on the page, the texts go
// nowhere, as to a host process that reads nothing.
#include <emscripten/emscripten.h>

#include <string>

#include "engine/core/Log.h"
#include "engine/platform/HostLayer.h"

namespace tw {
namespace {

void toPage(std::string_view text) {
  std::string line(text);
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  EM_ASM(
      {
        var line = UTF8ToString($0);
        if (typeof window != "undefined")
          window.dispatchEvent(new CustomEvent("twinform-host", {detail : line}));
      },
      line.c_str());
}

class PageObject : public HostObject {
 public:
  void invoke(std::string_view text) override { toPage(text); }
};

class PageHost : public HostBackend {
 public:
  std::string name() const override { return "page"; }
  std::unique_ptr<HostObject> create(std::string_view) override {
    if (!announced_) {
      Log::info("host: the page");
      announced_ = true;
    }
    return std::make_unique<PageObject>();
  }

 private:
  bool announced_ = false;
};

}  // namespace

std::unique_ptr<HostBackend> makePipeHost(std::string command, std::chrono::milliseconds) {
  if (command != "page")
    Log::warning("host command " + command + ": a page has no processes; the page is the host");
  return std::make_unique<PageHost>();
}

}  // namespace tw

extern "C" {
// A line from the page: false (and one error line) when it is malformed.
EMSCRIPTEN_KEEPALIVE int twinform_host_post(const char* line) {
  return line && tw::HostLayer::post(line) ? 1 : 0;
}
}
