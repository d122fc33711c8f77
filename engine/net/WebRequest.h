#pragma once
// A GET of one address (http, https or file), carried out by libcurl on a
// worker thread and read by the game once a frame:
//
//   auto req = std::make_unique<WebRequest>(url);
//   while (!req->isDone()) { bar->setValue(req->progress()); co_await NextFrame{}; }
//   if (req->error().empty()) use(req->bytes());
//
// Inside an engine, the request's state as the game sees it (done, progress,
// bytes, error) changes only at the start of a frame, so it reads the same
// throughout a frame; the headless runner waits before each frame until every
// request has finished or received more data, unless its peer has sent
// nothing for a moment (BackgroundWork::kNewsGrace): a slow peer's transfer
// is merely running and holds no frame. Outside an engine, call poll()
// to take in the worker's news. Each change the game sees is recorded with
// its frame while a WorkRecord is active; on replay (a WorkScript) the
// transfer runs again and the game sees each change in its recorded frame
// (engine/core/WorkNews.h).
//
// Certificates are checked, redirects followed (to http and https only), and
// the settings "net.connectTimeoutSeconds", "net.stallTimeoutSeconds" and
// "net.maxBytes" bound the connection, silences and size;
// "net.lowSpeedBytesPerSecond" over "net.lowSpeedSeconds" ends a peer that
// trickles, and "net.transferTimeoutSeconds" bounds the whole transfer (0
// switches either off). While the platform
// reports the network unreachable, a new request fails at once and a running
// one pauses (its silence still counts toward the stall timeout); file://
// addresses need no network. Destroying or aborting a request cancels it.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "engine/core/BackgroundWork.h"
#include "engine/core/Routine.h"

namespace tw {

class NetSystem;

// What a download streamed to a file had received when it broke off, for a
// later request to ask for the rest only (a range request). Owns its file:
// dropped unused, the file goes.
class PartialDownload {
 public:
  PartialDownload(std::filesystem::path file, uint64_t bytes, std::string validator)
      : file_(std::move(file)), bytes_(bytes), validator_(std::move(validator)) {}
  ~PartialDownload();
  PartialDownload(const PartialDownload&) = delete;
  PartialDownload& operator=(const PartialDownload&) = delete;

  uint64_t bytes() const { return bytes_; }
  // The answer's strong ETag or Last-Modified, sent as If-Range: a server
  // whose file has changed since answers with the whole new one.
  const std::string& validator() const { return validator_; }
  // The file, handed to the request that goes on with it.
  std::filesystem::path release() { return std::exchange(file_, {}); }

 private:
  std::filesystem::path file_;
  uint64_t bytes_;
  std::string validator_;
};

struct WebRequestOptions {
  // Stream the body into this file instead of memory: it is written under a
  // temporary name in the same folder and renamed into place only once the
  // whole body has arrived and the request reads as done (inside an engine,
  // at the start of the frame in which the game sees it end), so an
  // interrupted download leaves no file there, and neither does a request
  // dropped before anyone saw it finish.
  std::filesystem::path saveTo;
  // Flush the file to disk before it is renamed into place. Off by default:
  // the rename alone keeps a half file from ever showing, and what a power
  // cut may leave is caught by the content's own checks (bundles carry
  // checksums), while a flush makes a download of tens of megabytes wait on
  // the disk.
  bool syncToDisk = false;
  // With saveTo: a transfer that breaks off in a way that may pass
  // (retryable()) keeps what arrived, for takePartial().
  bool keepPartial = false;
  // With saveTo (http and https): asks only for the bytes this partial
  // lacks and appends them to it. A server that answers with the whole file
  // starts it over; one that answers another range ends the request.
  std::shared_ptr<PartialDownload> resumeFrom;
  // Below zero: the setting, or its default when there is no engine.
  double connectTimeoutSeconds = -1;
  double stallTimeoutSeconds = -1;
  int64_t maxBytes = -1;
  double lowSpeedBytesPerSecond = -1;
  double lowSpeedSeconds = -1;
  double transferTimeoutSeconds = -1;
};

class WebRequest : public PendingOperation, private BackgroundTask {
 public:
  static constexpr double kDefaultConnectTimeout = 10;
  static constexpr double kDefaultStallTimeout = 30;
  static constexpr int64_t kDefaultMaxBytes = 256ll << 20;
  static constexpr double kDefaultLowSpeedBytesPerSecond = 1000;
  static constexpr double kDefaultLowSpeedSeconds = 30;
  static constexpr double kDefaultTransferTimeout = 3600;

  explicit WebRequest(std::string url, WebRequestOptions options = {});
  ~WebRequest() override;
  WebRequest(const WebRequest&) = delete;
  WebRequest& operator=(const WebRequest&) = delete;

  bool isDone() const override { return seen_.done; }
  // 0 to 1; below 1 until done, 0 while the size is unknown.
  float progress() const override;
  // Empty on success; says what failed and names the address.
  const std::string& error() const { return seen_.error; }
  // The body once done (empty when streamed to a file).
  const std::string& bytes() const;
  std::string takeBytes();
  uint64_t bytesReceived() const { return seen_.received; }
  // -1 while unknown.
  int64_t bytesExpected() const { return seen_.expected; }
  // The HTTP status (0 for file:// and before the response arrives).
  long status() const { return seen_.status; }
  // True while the transfer is held because the network is unreachable.
  bool isPaused() const { return seen_.paused; }
  // Once done with an error: whether trying again later may succeed (the
  // transfer broke off, stalled or timed out, no server answered, or it
  // answered 408, 429 or 5xx); not for a refused address, a missing file
  // (404), a body over the limit or a file that cannot be written.
  bool retryable() const { return seen_.done && !seen_.error.empty() && retryable_; }
  // Once done, with keepPartial: what arrived of a retryable failure (null
  // when nothing did).
  std::shared_ptr<PartialDownload> takePartial() { return std::move(partial_); }
  // Where a resumed transfer began (0: at the start).
  uint64_t resumedAt() const { return resumedAt_; }
  const std::string& url() const { return url_; }
  const std::filesystem::path& savedTo() const { return options_.saveTo; }

  // Stops the transfer; the request is done with the error "abandoned".
  void abort();
  // Takes in the worker's news; the engine calls it at the start of a frame.
  void poll();
  // Blocks until the worker has finished or the deadline passed, then
  // polls; for tools and benchmarks, never for frame code.
  bool waitUntilFinished(std::chrono::steady_clock::time_point deadline);

 private:
  friend class NetSystem;
  struct State {
    bool done = false;
    bool paused = false;
    uint64_t received = 0;
    int64_t expected = -1;
    long status = 0;
    std::string error;
  };
  enum class Failure {
    None,
    Cancelled,
    TooLarge,
    Stalled,
    TooSlow,
    TimedOut,
    WriteFailed,
    OtherRange
  };

  bool waitForStep(std::chrono::steady_clock::time_point deadline) override;
  bool waitForNews(std::chrono::steady_clock::time_point deadline,
                   std::chrono::steady_clock::duration grace) override;
  bool finished() const override { return workerDone_.load(); }
  void noteStep();

  // poll() on replay: the recorded news of this frame, once the transfer
  // has got as far.
  void pollRecorded();
  // Once done: the streamed file renamed into place (or the error why not).
  void placeFile();
  void run();
  std::string runTransfer();
  size_t onData(const char* data, size_t size);
  static size_t writeCallback(char* data, size_t size, size_t count, void* self);
  static size_t headerCallback(char* data, size_t size, size_t count, void* self);
  void onHeader(std::string_view line);
  void onActivity();
  void failAtOnce(std::string error);
  void setNetworkReachable(bool reachable);
  void wakeWorker();
  bool needsNetwork() const { return needsNetwork_; }

  std::string url_;
  WebRequestOptions options_;
  double connectTimeout_ = kDefaultConnectTimeout;
  double stallTimeout_ = kDefaultStallTimeout;
  int64_t maxBytes_ = kDefaultMaxBytes;
  double lowSpeed_ = kDefaultLowSpeedBytesPerSecond;
  double lowSpeedWindow_ = kDefaultLowSpeedSeconds;
  double transferTimeout_ = kDefaultTransferTimeout;
  bool needsNetwork_ = true;
  NetSystem* system_ = nullptr;
  uint32_t id_ = 0;  // among the engine's requests, for record and replay
  bool registered_ = false;

  State seen_;  // main thread
  std::string body_;

  // Shared with the worker.
  std::thread worker_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;  // the worker's news, for waiters
  std::mutex wakeMutex_;
  std::condition_variable workerWake_;   // cancel or network change, for a held worker
  State live_;                           // guarded by mutex_
  std::atomic<uint64_t> version_{0};     // bumped (under mutex_) on each change of live_
  std::atomic<bool> livePaused_{false};  // live_.paused, readable without the lock
  uint64_t polledVersion_ = 0;           // poll's mark
  uint64_t stepVersion_ = 0;             // waitForStep's mark
  std::atomic<bool> cancel_{false};
  std::atomic<bool> pauseWanted_{false};
  std::atomic<bool> workerDone_{false};
  // When the worker last had news (or the transfer began), for waitForNews.
  std::atomic<std::chrono::steady_clock::rep> lastStep_{0};
  void* multi_ = nullptr;  // guarded by mutex_, for waking the worker
  // Worker only.
  Failure failure_ = Failure::None;
  uint64_t workerReceived_ = 0;
  std::string writeError_;
  int fd_ = -1;
  std::filesystem::path tempFile_;
  uint64_t resumeAt_ = 0;            // asked to go on from here
  std::string etag_, lastModified_;  // of the current answer
  int64_t rangeStart_ = -1;          // its Content-Range's first byte
  bool rangeMismatch_ = false;
  // Written by the worker before it ends, then the main thread's.
  bool placePending_ = false;
  bool retryable_ = false;
  uint64_t resumedAt_ = 0;
  std::shared_ptr<PartialDownload> partial_;
  std::chrono::steady_clock::time_point lastActivity_;
  bool firstData_ = true;
  void* easy_ = nullptr;
#ifdef __EMSCRIPTEN__
  // The browser's transfer (apps/web/src/FetchRequest.cpp): its low-speed window.
  bool windowStarted_ = false;
  std::chrono::steady_clock::time_point windowStart_;
  uint64_t windowBytes_ = 0;
#endif
};

}  // namespace tw
