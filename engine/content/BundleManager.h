#pragma once
// Loads content bundles and keeps them loaded for as long as someone holds
// them. Holders are named ("loader", "QEN_LaunchButton", "library", ...): a
// load by a holder adds one share for it, an unload by it releases one. A file
// that is already loaded (or loading) is shared, not read again, and so is
// another file with the same bytes once it has been read; the bundle's
// scenes stay openable while any share is held, and when the last one goes
// its scenes, templates and assets leave the engine. Objects already built
// from it are independent copies and keep working.
//
//   auto op = engine.system<BundleManager>().loadAsync(path, "loader");
//   co_await WaitUntilDone{op.get()};
//   if (op->bundle()) for (auto& p : op->bundle()->scenePaths()) ...
//   ...
//   engine.system<BundleManager>().unload(op->bundle().get(), "loader");
//
// A file that is not a bundle, is truncated or fails a checksum, and a bundle
// holding a scene whose name is already known, is refused with one error line
// naming the file; nothing of it is loaded.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/BundleSource.h"
#include "engine/core/Routine.h"
#include "engine/runtime/Engine.h"

namespace tw {

class WorkScript;

// A background bundle load. Progress moves one step per frame (of
// kSteps), each step waiting for the matching part of the file to be read,
// so the number of frames a load takes does not depend on the machine
// (with a frame loop that waits for the steps; the frames in which the game
// saw each step are recorded and replayed, engine/core/WorkNews.h).
class BundleLoadOperation : public PendingOperation {
 public:
  static constexpr int kSteps = 4;

  bool isDone() const override { return done_; }
  float progress() const override { return progress_; }
  // Empty on success.
  const std::string& error() const { return error_; }
  // The loaded bundle once done, null on failure.
  const std::shared_ptr<BundleSource>& bundle() const { return bundle_; }
  const std::filesystem::path& file() const { return file_; }
  const std::string& holder() const { return holder_; }

 private:
  friend class BundleManager;
  std::filesystem::path file_;
  std::string holder_;
  std::shared_ptr<BundleSource> bundle_;
  std::string error_;
  float progress_ = 0;
  bool done_ = false;
};

class BundleManager : public EngineSystem {
 public:
  explicit BundleManager(Engine& engine);
  ~BundleManager() override;
  BundleManager(const BundleManager&) = delete;
  BundleManager& operator=(const BundleManager&) = delete;

  // Dropping the operation before it is done withdraws the holder's share.
  std::shared_ptr<BundleLoadOperation> loadAsync(const std::filesystem::path& file,
                                                 std::string_view holder);
  // Loads at once on the calling thread (start-up, the runner, tools); null
  // on failure, with the one error line logged and copied to *err.
  std::shared_ptr<BundleSource> load(const std::filesystem::path& file, std::string_view holder,
                                     std::string* err = nullptr);
  // Releases one share of `holder`; false when it holds none of this bundle
  // (also for a bundle of an earlier engine).
  bool unload(const BundleSource* bundle, std::string_view holder);
  // Releases every share of `holder`; the number released.
  int unloadAll(std::string_view holder);

  bool isLoaded(const BundleSource* bundle) const;
  int shareCount(const BundleSource* bundle) const;
  int shareCount(const BundleSource* bundle, std::string_view holder) const;
  std::vector<std::shared_ptr<BundleSource>> loaded() const;
  // The loaded bundle of a file, or null.
  std::shared_ptr<BundleSource> findLoaded(const std::filesystem::path& file) const;

  void onFrameBegin() override;

 private:
  struct Loading;
  struct Loaded {
    // Every file found to hold this bundle (the first one read, then copies
    // of the same bytes elsewhere).
    std::vector<std::string> keys;
    std::shared_ptr<BundleSource> source;
    std::map<std::string, int, std::less<>> shares;
  };

  static std::string keyOf(const std::filesystem::path& file);
  Loaded* findByKey(std::string_view key);
  Loaded* findBySource(const BundleSource* bundle);
  const Loaded* findBySource(const BundleSource* bundle) const;
  void addShare(Loaded& l, std::string_view holder);
  // Registers a read bundle: "" on success, else the error line's text.
  std::string install(const std::string& key, const std::filesystem::path& file, BundleImage image,
                      Loaded** out);
  std::string finish(size_t index);
  void showSteps(Loading& l, int steps);
  bool showRecorded(size_t index, WorkScript& tl);

  Engine& engine_;
  std::vector<Loaded> loaded_;
  std::vector<std::unique_ptr<Loading>> loading_;
  uint32_t started_ = 0;  // readings begun in this engine
};

}  // namespace tw
