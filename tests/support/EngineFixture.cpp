#include "support/EngineFixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "game/GameTypes.h"

namespace tw::test {

namespace {
// Every folder made here goes when the test program ends, whoever made it:
// runs of the whole suite must not fill the machine's temporary folder.
std::mutex madeMutex;
std::vector<std::string>& made() {
  static std::vector<std::string> dirs;
  return dirs;
}
void removeMade() {
  std::lock_guard lock(madeMutex);
  for (const std::string& d : made()) {
    std::error_code ec;
    std::filesystem::remove_all(d, ec);
  }
  made().clear();
}
}  // namespace

std::string makeTempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "twinform-test-XXXXXX").string();
  char* p = mkdtemp(tmpl.data());
  if (!p) return std::string();
  std::lock_guard lock(madeMutex);
  // Asking made() first builds its static list before atexit registers the handler. Exit work runs
  // in reverse order, so removeMade still finds the list alive.
  if (made().empty()) {
    static const bool registered = std::atexit(removeMade) == 0;
    (void)registered;
  }
  made().emplace_back(p);
  return std::string(p);
}

EngineFixture::EngineFixture() {
  Log::setStderr(false);
  engine_ = std::make_unique<Engine>();
  registerGameTypes();
}

EngineFixture::~EngineFixture() {
  engine_.reset();
  if (!tempDir_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(tempDir_, ec);
  }
  Log::setStderr(true);
}

void EngineFixture::frames(int n) {
  for (int i = 0; i < n; ++i) {
    // The start time is multiplied out, not summed: frame 50 at 0.02 starts at 1.0, without
    // gathered rounding error.
    engine_->runFrame(static_cast<double>(frame_) * dt_, dt_);
    ++frame_;
  }
}

void EngineFixture::runUntilClock(double t) {
  // The slack saves an extra frame when the clock lands a rounding error short of t.
  for (int i = 0; i < 100000 && engine_->time().time() < t - 1e-6; ++i) frames();
}

std::string EngineFixture::writeContent(
    const std::vector<std::pair<std::string, std::string>>& files) {
  if (tempDir_.empty()) tempDir_ = makeTempDir();
  for (auto& [path, text] : files) {
    auto full = std::filesystem::path(tempDir_) / path;
    std::filesystem::create_directories(full.parent_path());
    std::ofstream(full, std::ios::binary) << text;
  }
  return tempDir_;
}

}  // namespace tw::test
