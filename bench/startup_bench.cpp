// Start-up of the app in its window against the headless runner's, on the
// same machine with the same data folder and content cached: from starting
// each program to its first picture (the app's line "the first frame is
// drawn", printed once its first frame, the consent screen, has gone to the
// window; the runner's first scene line), and to the program's end. Each run
// of the app is paired with a run of the runner just before it, and the
// ratios are the medians of the pairs' ratios, so a machine that speeds up or
// slows down between runs does not tilt them. Without a $DISPLAY the app runs
// on a virtual display (Xvfb) of its own. $TWINFORM_APP and $TWINFORM_SIM
// name other builds' programs to time instead of this build's.
//
// Each pair also times a bare window program (bench/startup/bare_window.cpp):
// SDL, an OpenGL 3.3 core window, one clear and one swap. Its ratio to the
// runner is the floor that the machine's window system and drawing driver
// set for any program that shows its first picture through OpenGL; the app's
// ratio to it is what the app itself adds.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/window/VirtualDisplay.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Run {
  double firstMs = 0;  // to the line that says the first picture is there
  double endMs = 0;    // to the program's end
  double cpuMs = 0;    // user and system time of the whole run
  bool ok = false;     // the line came and the program ended with code 0
};

double ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// Starts the program with `args`, its output read through a pipe, and times
// the arrival of the first line holding `marker` and the program's end.
Run runOnce(const std::vector<std::string>& args, const std::vector<std::string>& env,
            const std::string& marker) {
  Run r;
  int fds[2];
  if (pipe(fds) != 0) return r;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  posix_spawn_file_actions_addclose(&fa, fds[1]);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv, envp;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = 0;
  const Clock::time_point start = Clock::now();
  const int spawned = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    return r;
  }
  std::string seen;
  bool found = false;
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) {
    if (found) continue;
    seen.append(buf, static_cast<size_t>(n));
    if (seen.find(marker) != std::string::npos) {
      r.firstMs = ms(Clock::now() - start);
      found = true;
    }
  }
  close(fds[0]);
  int status = 0;
  rusage ru{};
  wait4(pid, &status, 0, &ru);
  r.endMs = ms(Clock::now() - start);
  r.cpuMs = (static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 +
             static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3);
  r.ok = found && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return r;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void BM_StartToFirstPicture(benchmark::State& state) {
  std::unique_ptr<tw::test::VirtualDisplay> xvfb;
  std::string display = getenv("DISPLAY") ? getenv("DISPLAY") : "";
  if (display.empty()) {
    xvfb = std::make_unique<tw::test::VirtualDisplay>();
    display = xvfb->name();
    if (display.empty()) {
      state.SkipWithError("no $DISPLAY and no Xvfb to make one (tools/setup.sh installs it)");
      return;
    }
  }
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::string_view(*e).rfind("DISPLAY=", 0) != 0) env.emplace_back(*e);
  env.push_back("DISPLAY=" + display);

  char tmpl[] = "/tmp/twinform-startup-XXXXXX";
  if (!mkdtemp(tmpl)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const fs::path dir = tmpl;
  const std::string script = (dir / "quit.twscript").string();
  std::ofstream(script) << "quit\n";  // ends the run after its first frame
  const std::string data = (dir / "data").string();
  // Another build's programs can be timed instead (to compare before and after).
  const char* simBin = getenv("TWINFORM_SIM") ? getenv("TWINFORM_SIM") : TWINFORM_SIM_BIN;
  const char* appBin = getenv("TWINFORM_APP") ? getenv("TWINFORM_APP") : TWINFORM_APP_BIN;
  const std::vector<std::string> sim = {simBin, "--data-dir", data, "--script", script};
  const std::vector<std::string> app = {appBin, "--data-dir", data, "--script", script};
  const std::vector<std::string> bare = {TWINFORM_BARE_BIN};
  const std::string scene = "\"type\":\"scene\"", drawn = "the first frame is drawn";

  // Warm-up: the data folder, the app's kept programs and the system's file
  // caches are filled, as on any start after the first.
  for (int i = 0; i < 2; ++i) {
    runOnce(sim, env, scene);
    if (!runOnce(app, env, drawn).ok) {
      state.SkipWithError("the app did not draw its first frame");
      fs::remove_all(dir);
      return;
    }
  }

  std::vector<double> appFirst, simFirst, appEnd, simEnd, appCpu, simCpu, ratio, endRatio, cpuRatio;
  std::vector<double> bareFirst, bareRatio, overBare;
  for (auto _ : state) {
    const Run b = runOnce(sim, env, scene);
    const Run w = runOnce(bare, env, drawn);
    const Run a = runOnce(app, env, drawn);
    if (!a.ok || !b.ok || !w.ok) {
      state.SkipWithError("a run failed");
      break;
    }
    state.SetIterationTime((a.firstMs + b.firstMs) / 1e3);
    appFirst.push_back(a.firstMs);
    simFirst.push_back(b.firstMs);
    appEnd.push_back(a.endMs);
    simEnd.push_back(b.endMs);
    appCpu.push_back(a.cpuMs);
    simCpu.push_back(b.cpuMs);
    ratio.push_back(a.firstMs / b.firstMs);
    endRatio.push_back(a.endMs / b.endMs);
    cpuRatio.push_back(a.cpuMs / std::max(b.cpuMs, 1e-3));
    bareFirst.push_back(w.firstMs);
    bareRatio.push_back(w.firstMs / b.firstMs);
    overBare.push_back(a.firstMs / w.firstMs);
  }
  fs::remove_all(dir);
  state.counters["app_first_frame_ms"] = median(appFirst);
  state.counters["sim_first_scene_ms"] = median(simFirst);
  state.counters["ratio"] = median(ratio);
  state.counters["app_end_ms"] = median(appEnd);
  state.counters["sim_end_ms"] = median(simEnd);
  state.counters["end_ratio"] = median(endRatio);
  state.counters["app_cpu_ms"] = median(appCpu);
  state.counters["sim_cpu_ms"] = median(simCpu);
  state.counters["cpu_ratio"] = median(cpuRatio);
  state.counters["bare_first_frame_ms"] = median(bareFirst);
  state.counters["bare_ratio"] = median(bareRatio);
  state.counters["app_over_bare"] = median(overBare);
}
BENCHMARK(BM_StartToFirstPicture)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
