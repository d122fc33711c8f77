// Content bundles from the cache and from the content server, each against
// the plainest way to get the same bytes, in the same run:
//   - loading a 20 MB bundle (read, every checksum, the JSON entries, made
//     openable in the engine) against reading the file into memory;
//   - downloading it from the loopback content server into a cache file
//     against the curl program fetching it from the same server to a file.
// Reported as the ratios load / read and download / curl.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "apps/content-server/ContentServer.h"
#include "engine/content/BundleManager.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/net/WebRequest.h"

extern char** environ;

namespace {

using namespace tw;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr size_t kBlobs = 20;
constexpr size_t kBlobSize = 1 << 20;

std::string blob(size_t n, uint32_t seed) {
  std::string s(n, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (auto& c : s) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  return s;
}

// A bundle shaped like a game's: a few scenes and templates, and 20 MB of
// asset files listed in assets.json.
struct BundleFolder {
  fs::path dir;
  fs::path file;
  BundleFolder() {
    char pattern[] = "/tmp/twinform-bench-XXXXXX";
    dir = ::mkdtemp(pattern);
    BundleWriter w;
    std::string manifest = R"({"AudioClip": {)";
    for (size_t i = 0; i < kBlobs; ++i) {
      std::string path = "sounds/clip" + std::to_string(i) + ".wav";
      w.add(path, blob(kBlobSize, static_cast<uint32_t>(i)));
      manifest += (i ? ", " : "") + ("\"BENCH_clip" + std::to_string(i) + "\": \"" + path + "\"");
    }
    manifest += "}}";
    w.add("assets.json", manifest);
    for (int i = 0; i < 4; ++i) {
      std::string objects;
      for (int k = 0; k < 200; ++k)
        objects += (k ? ", " : "") +
                   std::string(R"({"name": "Thing", "position": [1, 2, 3], "children": []})");
      w.add("scenes/BENCH_Level" + std::to_string(i) + ".json", "{\"objects\": [" + objects + "]}");
      w.add("templates/BENCH_T" + std::to_string(i) + ".json", R"({"object": {"name": "T"}})");
    }
    file = dir / "Bench.bundle";
    std::string err;
    if (!w.writeFile(file, &err)) std::abort();
  }
  ~BundleFolder() { fs::remove_all(dir); }
};

// The baseline: open, size, one buffer, read to the end.
size_t readIntoMemory(const fs::path& file) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  ::fstat(fd, &st);
  auto buf = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(st.st_size));
  size_t done = 0;
  while (done < static_cast<size_t>(st.st_size)) {
    ssize_t n = ::read(fd, buf.get() + done, static_cast<size_t>(st.st_size) - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  benchmark::DoNotOptimize(buf.get()[done / 2]);
  return done;
}

void BM_BundleLoadVersusFileRead(benchmark::State& state) {
  BundleFolder folder;
  Log::setStderr(false);
  auto engine = std::make_unique<Engine>();
  BundleManager& bundles = engine->system<BundleManager>();
  Clock::duration load{}, read{};
  for (auto _ : state) {
    auto t0 = Clock::now();
    readIntoMemory(folder.file);
    auto t1 = Clock::now();
    std::string err;
    auto b = bundles.load(folder.file, "bench", &err);
    if (!b || !engine->sourceOfScene("BENCH_Level0")) {
      state.SkipWithError(("load failed: " + err).c_str());
      break;
    }
    bundles.unload(b.get(), "bench");
    b.reset();
    auto t2 = Clock::now();
    read += t1 - t0;
    load += t2 - t1;
  }
  engine.reset();
  Log::setStderr(true);
  double n = static_cast<double>(state.iterations());
  state.counters["read_ms"] = std::chrono::duration<double, std::milli>(read).count() / n;
  state.counters["load_ms"] = std::chrono::duration<double, std::milli>(load).count() / n;
  state.counters["ratio"] =
      std::chrono::duration<double>(load).count() / std::chrono::duration<double>(read).count();
}
BENCHMARK(BM_BundleLoadVersusFileRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// curl -s -f -o OUT URL; true when it exited 0.
bool runCurl(const std::string& url, const fs::path& out) {
  std::string o = out.string();
  const char* argv[] = {"curl", "-s", "-f", "-o", o.c_str(), url.c_str(), nullptr};
  pid_t pid = 0;
  if (::posix_spawnp(&pid, "curl", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
    return false;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_DownloadVersusCurlTool(benchmark::State& state) {
  BundleFolder folder;
  fs::path cache = folder.dir / "cache";
  fs::create_directories(cache);
  ContentServer server(folder.dir);
  std::string err;
  if (!server.start(0, "127.0.0.1", &err)) {
    state.SkipWithError(err.c_str());
    return;
  }
  const std::string url = server.url("Bench.bundle");
  const auto size = fs::file_size(folder.file);
  Clock::duration ours{}, curl{};
  for (auto _ : state) {
    auto t0 = Clock::now();
    bool curlOk = runCurl(url, cache / "curl.bundle");
    auto t1 = Clock::now();
    WebRequestOptions o;
    o.saveTo = cache / "Bench.bundle";
    WebRequest req(url, o);
    req.waitUntilFinished(Clock::now() + std::chrono::seconds(60));
    auto t2 = Clock::now();
    if (!curlOk || fs::file_size(cache / "curl.bundle") != size) {
      state.SkipWithError("the curl program failed (is it installed?)");
      break;
    }
    if (!req.error().empty() || fs::file_size(o.saveTo) != size) {
      state.SkipWithError(("download failed: " + req.error()).c_str());
      break;
    }
    curl += t1 - t0;
    ours += t2 - t1;
  }
  server.stop();
  double n = static_cast<double>(state.iterations());
  state.counters["curl_ms"] = std::chrono::duration<double, std::milli>(curl).count() / n;
  state.counters["ours_ms"] = std::chrono::duration<double, std::milli>(ours).count() / n;
  state.counters["ratio"] =
      std::chrono::duration<double>(ours).count() / std::chrono::duration<double>(curl).count();
}
BENCHMARK(BM_DownloadVersusCurlTool)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
