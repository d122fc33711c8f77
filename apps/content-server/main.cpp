// twinform-content-server --root DIR [--port N] [--host ADDRESS] [--list NAME]
// Serves DIR until interrupted. Port 0 (the default) takes any free port;
// the first line on standard output is a JSON object with the port and
// address, for scripts that start the server.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "apps/content-server/ContentServer.h"

namespace {
volatile std::sig_atomic_t gStop = 0;
void onSignal(int) {
  gStop = 1;
}

int usage(const char* why) {
  std::cerr
      << "twinform-content-server: " << why << "\n"
      << "usage: twinform-content-server --root DIR [--port N] [--host ADDRESS] [--list NAME]\n";
  return 2;
}
}  // namespace

int main(int argc, char** argv) {
  std::string root, host = "127.0.0.1", list = "content-list.txt";
  int port = 0;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* v = nullptr;
    if (a == "--root" && (v = value())) {
      root = v;
    } else if (a == "--port" && (v = value())) {
      char* end = nullptr;
      long p = std::strtol(v, &end, 10);
      if (!*v || *end || p < 0 || p > 65535) return usage("--port takes 0 to 65535");
      port = static_cast<int>(p);
    } else if (a == "--host" && (v = value())) {
      host = v;
    } else if (a == "--list" && (v = value())) {
      list = v;
    } else if (a == "--help" || a == "-h") {
      usage("serves a folder of content bundles over HTTP");
      return 0;
    } else {
      return usage(("unknown or incomplete option " + a).c_str());
    }
  }
  if (root.empty()) return usage("--root is required");

  tw::ContentServer server(root, list);
  std::string err;
  if (!server.start(port, host, &err)) {
    std::cerr << "twinform-content-server: " << err << "\n";
    return 1;
  }
  std::cout << nlohmann::json{{"port", server.port()},
                              {"url", server.baseUrl() + "/"},
                              {"root", root}}
                   .dump()
            << std::endl;
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  while (!gStop && server.running()) {
    struct timespec ts {
      0, 100 * 1000 * 1000
    };
    nanosleep(&ts, nullptr);
  }
  server.stop();
  return 0;
}
