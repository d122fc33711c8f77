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

const char* const kUsage =
    "usage: twinform-content-server --root DIR [--port N] [--host ADDRESS] [--list NAME]\n";

int usage(const char* why) {
  std::cerr << "twinform-content-server: " << why << "\n"
            << kUsage << "(twinform-content-server --help explains the options)\n";
  return 2;
}

void help() {
  std::cout << kUsage
            << R"(Serves a folder of content bundles and their list file over HTTP until it is
interrupted (SIGINT or SIGTERM). The first line on standard output is a JSON
object with the port, the address and the folder served.

  --root DIR       the folder to serve (required)
  --port N         the port, 0 to 65535; 0 (the default) takes any free port
  --host ADDRESS   the address to listen on (default 127.0.0.1)
  --list NAME      the list file's name in DIR (default content-list.txt)
  -h, --help       print this text
  --version        print the build

Exit codes: 0 stopped by a signal; 1 the server could not start (the port is
taken, the folder is missing); 2 a bad argument.
)";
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
      help();
      return 0;
    } else if (a == "--version") {
      std::cout << "twinform-content-server " << TWINFORM_BUILD_ID << "\n";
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
