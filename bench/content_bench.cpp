// Content bundles from the cache and from the content server, each against
// the plainest way to get the same bytes, in the same run:
//   - loading a 20 MB bundle (read, every checksum, the JSON entries, made
//     openable in the engine) against reading the file into memory, in wall
//     time and in the process's CPU time (all threads: a phone's two cores
//     see CPU time);
//   - downloading it from the loopback content server into a cache file
//     against libcurl in this process fetching it from the same server to a
//     file with its default options (no process start on either side).
// Reported as the ratios load / read (ratio, cpu_ratio) and download / libcurl.
#include <benchmark/benchmark.h>

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "apps/content-server/ContentServer.h"
#include "engine/content/BundleManager.h"
#include "engine/core/Log.h"
#include "engine/net/WebRequest.h"
#include "engine/runtime/Engine.h"

namespace {

using namespace tw;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double median(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

// CPU time of every thread of this process.
std::chrono::nanoseconds processCpu() {
  timespec ts{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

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
  std::vector<double> ratios, cpuRatios;
  for (auto _ : state) {
    // The two sides take turns going first; each pair gives one ratio.
    const bool readFirst = ratios.size() % 2 == 0;
    Clock::duration wall[2]{};
    std::chrono::nanoseconds cpu[2]{};
    bool loaded = true;
    std::string err;
    for (int side = 0; side < 2; ++side) {
      const bool reading = (side == 0) == readFirst;
      auto c0 = processCpu();
      auto t0 = Clock::now();
      if (reading) {
        readIntoMemory(folder.file);
      } else {
        auto b = bundles.load(folder.file, "bench", &err);
        loaded = b && engine->sourceOfScene("BENCH_Level0");
        if (b) bundles.unload(b.get(), "bench");
      }
      wall[reading ? 0 : 1] = Clock::now() - t0;
      cpu[reading ? 0 : 1] = processCpu() - c0;
    }
    if (!loaded) {
      state.SkipWithError(("load failed: " + err).c_str());
      break;
    }
    read += wall[0];
    load += wall[1];
    ratios.push_back(std::chrono::duration<double>(wall[1]).count() /
                     std::chrono::duration<double>(wall[0]).count());
    cpuRatios.push_back(std::chrono::duration<double>(cpu[1]).count() /
                        std::chrono::duration<double>(cpu[0]).count());
  }
  engine.reset();
  Log::setStderr(true);
  double n = static_cast<double>(state.iterations());
  state.counters["read_ms"] = std::chrono::duration<double, std::milli>(read).count() / n;
  state.counters["load_ms"] = std::chrono::duration<double, std::milli>(load).count() / n;
  // Medians of the paired ratios, wall and CPU.
  if (!ratios.empty()) {
    state.counters["ratio"] = median(ratios);
    state.counters["cpu_ratio"] = median(cpuRatios);
  }
}
BENCHMARK(BM_BundleLoadVersusFileRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// libcurl with its default options fetching URL to OUT; true on a whole
// answer of status 200.
bool fetchWithLibcurl(const std::string& url, const fs::path& out) {
  FILE* file = std::fopen(out.c_str(), "wb");
  if (!file) return false;
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, file);  // the default writer: fwrite
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  const CURLcode rc = curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  return std::fclose(file) == 0 && rc == CURLE_OK;
}

void BM_DownloadVersusLibcurl(benchmark::State& state) {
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
  std::vector<double> ratios;
  for (auto _ : state) {
    // The two sides take turns going first, so that neither always meets the
    // other's freshly written file or warmed connection.
    const bool libcurlFirst = ratios.size() % 2 == 0;
    Clock::duration mine{}, theirs{};
    bool curlOk = false;
    WebRequestOptions o;
    o.saveTo = cache / "Bench.bundle";
    std::string error;
    for (int side = 0; side < 2; ++side) {
      auto t0 = Clock::now();
      if ((side == 0) == libcurlFirst) {
        curlOk = fetchWithLibcurl(url, cache / "curl.bundle");
        theirs = Clock::now() - t0;
      } else {
        WebRequest req(url, o);
        req.waitUntilFinished(Clock::now() + std::chrono::seconds(60));
        error = req.error();
        mine = Clock::now() - t0;
      }
    }
    if (!curlOk || fs::file_size(cache / "curl.bundle") != size) {
      state.SkipWithError("the libcurl baseline failed");
      break;
    }
    if (!error.empty() || fs::file_size(o.saveTo) != size) {
      state.SkipWithError(("download failed: " + error).c_str());
      break;
    }
    curl += theirs;
    ours += mine;
    ratios.push_back(std::chrono::duration<double>(mine).count() /
                     std::chrono::duration<double>(theirs).count());
  }
  server.stop();
  double n = static_cast<double>(state.iterations());
  state.counters["libcurl_ms"] = std::chrono::duration<double, std::milli>(curl).count() / n;
  state.counters["ours_ms"] = std::chrono::duration<double, std::milli>(ours).count() / n;
  // The median of the paired ratios: one slow moment of a busy machine moves
  // a sum, not a median.
  if (!ratios.empty()) state.counters["ratio"] = median(ratios);
}
BENCHMARK(BM_DownloadVersusLibcurl)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
