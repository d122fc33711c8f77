// WebRequest in the browser: the transfer is the browser's own fetch
// (emscripten_fetch, over XMLHttpRequest), started and watched on the main
// thread, with no worker and no blocking wait. Its callbacks arrive between
// frames; the game sees their news at the start of the next frame, as on the
// desktop. The same bounds hold: the connect timeout runs until the answer's
// head arrives, the stall timeout while no bytes come, the low-speed window
// and the whole transfer's time are checked at each poll, and the size limit
// against the announced and the received length. The texts of the errors are
// the desktop's; a transfer the browser itself refuses (offline, a server
// gone, a cross-origin answer without its headers) fails with one of its own.
#include <emscripten/fetch.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/core/Engine.h"
#include "engine/core/WorkNews.h"
#include "engine/net/NetSystem.h"
#include "engine/net/PartialFiles.h"
#include "engine/net/WebRequest.h"
#include "engine/platform/AppSettings.h"
#include "engine/platform/Platform.h"

namespace tw {
namespace {
using Clock = std::chrono::steady_clock;

bool startsNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

constexpr int64_t kMaxBytesLimit = int64_t{1} << 40;

std::string seconds(double s) {
  std::string t = std::to_string(s);
  t.erase(t.find_last_not_of('0') + 1);
  if (!t.empty() && t.back() == '.') t.pop_back();
  return t;
}

WebRequest* owner(emscripten_fetch_t* f) {
  return static_cast<WebRequest*>(f->userData);
}
}  // namespace

WebRequest::WebRequest(std::string url, WebRequestOptions options)
    : url_(std::move(url)), options_(std::move(options)) {
  needsNetwork_ = true;
  Engine* engine = Engine::exists() ? &Engine::current() : nullptr;
  if (engine) {
    AppSettings& s = engine->settings();
    connectTimeout_ =
        s.getNumberIn("net.connectTimeoutSeconds", kDefaultConnectTimeout, 0.001, 86400);
    stallTimeout_ = s.getNumberIn("net.stallTimeoutSeconds", kDefaultStallTimeout, 0.001, 86400);
    maxBytes_ = static_cast<int64_t>(
        s.getNumberIn("net.maxBytes", static_cast<double>(kDefaultMaxBytes), 1, kMaxBytesLimit));
    lowSpeed_ =
        s.getNumberIn("net.lowSpeedBytesPerSecond", kDefaultLowSpeedBytesPerSecond, 0, 1e12);
    lowSpeedWindow_ = s.getNumberIn("net.lowSpeedSeconds", kDefaultLowSpeedSeconds, 0.001, 86400);
    transferTimeout_ =
        s.getNumberIn("net.transferTimeoutSeconds", kDefaultTransferTimeout, 0, 864000);
  }
  if (options_.connectTimeoutSeconds >= 0) connectTimeout_ = options_.connectTimeoutSeconds;
  if (options_.stallTimeoutSeconds >= 0) stallTimeout_ = options_.stallTimeoutSeconds;
  if (options_.maxBytes >= 0) maxBytes_ = std::min<int64_t>(options_.maxBytes, kMaxBytesLimit);
  if (options_.lowSpeedBytesPerSecond >= 0) lowSpeed_ = options_.lowSpeedBytesPerSecond;
  if (options_.lowSpeedSeconds > 0) lowSpeedWindow_ = options_.lowSpeedSeconds;
  if (options_.transferTimeoutSeconds >= 0) transferTimeout_ = options_.transferTimeoutSeconds;
  if (engine) {
    system_ = &engine->system<NetSystem>();
    id_ = system_->attach(this);
    std::string_view name = workAddressName(url_);
    if (WorkRecord* rec = WorkRecord::active()) rec->workStarted(WorkKind::Web, id_, name);
    if (WorkScript* script = WorkScript::active()) script->started(WorkKind::Web, id_, name);
  }
  // The page reaches the web only; its files are not the player's.
  if (!startsNoCase(url_, "http://") && !startsNoCase(url_, "https://")) {
    failAtOnce("download of " + url_ + " failed: only http and https addresses can be fetched");
    return;
  }
  if (engine && !engine->platform().isNetworkReachable()) {
    failAtOnce("download of " + url_ + " failed: the network is unreachable");
    return;
  }
  if (!options_.saveTo.empty()) {
    static unsigned counter = 0;
    tempFile_ = partialFilePath(options_.saveTo, counter++);
  }
  BackgroundWork::instance().add(this);
  registered_ = true;
  run();
}

WebRequest::~WebRequest() {
  if (easy_) {
    auto* f = static_cast<emscripten_fetch_t*>(easy_);
    f->userData = nullptr;
    emscripten_fetch_close(f);
    easy_ = nullptr;
  }
  if (placePending_) ::unlink(tempFile_.c_str());
  if (registered_) BackgroundWork::instance().remove(this);
  if (system_) system_->detach(this);
}

void WebRequest::failAtOnce(std::string error) {
  seen_.done = true;
  seen_.error = error;
  live_.done = true;
  live_.error = std::move(error);
  workerDone_.store(true);
}

float WebRequest::progress() const {
  if (seen_.done) return 1.0f;
  if (seen_.expected <= 0) return 0.0f;
  double p = static_cast<double>(seen_.received) / static_cast<double>(seen_.expected);
  return static_cast<float>(std::min(p, 0.999));
}

const std::string& WebRequest::bytes() const {
  static const std::string empty;
  return seen_.done ? body_ : empty;
}

std::string WebRequest::takeBytes() {
  return seen_.done ? std::move(body_) : std::string();
}

// Starts the fetch; its callbacks end it.
void WebRequest::run() {
  emscripten_fetch_attr_t attr;
  emscripten_fetch_attr_init(&attr);
  std::strcpy(attr.requestMethod, "GET");
  attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
  attr.userData = this;
  // Lambdas of a member: they reach the request's private parts.
  attr.onsuccess = [](emscripten_fetch_t* f) {
    if (WebRequest* r = owner(f)) r->onData(f->data, static_cast<size_t>(f->numBytes));
  };
  attr.onerror = [](emscripten_fetch_t* f) {
    if (WebRequest* r = owner(f)) r->onData(nullptr, 0);
  };
  attr.onprogress = [](emscripten_fetch_t* f) {
    if (WebRequest* r = owner(f)) headerCallback(nullptr, 0, 0, r);
  };
  attr.onreadystatechange = [](emscripten_fetch_t* f) {
    if (WebRequest* r = owner(f)) headerCallback(nullptr, 0, 0, r);
  };
  // The whole-transfer bound is the browser's; the others are checked here.
  if (transferTimeout_ > 0) attr.timeoutMSecs = static_cast<unsigned long>(transferTimeout_ * 1000);
  lastActivity_ = Clock::now();
  firstData_ = true;
  easy_ = emscripten_fetch(&attr, url_.c_str());
  if (!easy_) failAtOnce("download of " + url_ + " failed: the transfer could not be set up");
}

// Head or progress: the answer's status and size, and the bytes so far.
size_t WebRequest::headerCallback(char*, size_t, size_t, void* self) {
  auto* r = static_cast<WebRequest*>(self);
  auto* f = static_cast<emscripten_fetch_t*>(r->easy_);
  if (!f || r->live_.done) return 0;
  if (f->readyState >= 2 && r->firstData_) {
    r->firstData_ = false;
    r->live_.status = f->status;
    r->live_.expected = f->totalBytes > 0 ? static_cast<int64_t>(f->totalBytes) : -1;
  }
  const uint64_t received = f->dataOffset + f->numBytes;
  if (f->totalBytes > 0) r->live_.expected = static_cast<int64_t>(f->totalBytes);
  if (received > r->workerReceived_) {
    r->workerReceived_ = received;
    r->live_.received = received;
  }
  r->onActivity();
  r->version_.fetch_add(1);
  return 0;
}

void WebRequest::onActivity() {
  lastActivity_ = Clock::now();
}

// The end: `data` is the whole body, or null when the browser reports a failure.
size_t WebRequest::onData(const char* data, size_t size) {
  auto* f = static_cast<emscripten_fetch_t*>(easy_);
  if (!f || live_.done) return 0;
  const std::string prefix = "download of " + url_ + " failed: ";
  const long status = f->status;
  std::string error;
  if (failure_ != Failure::None) {
    // Ended here (poll's checks); the error is already set.
  } else if (!data) {
    if (status >= 400 && status != 0xffff) {
      error = prefix + "HTTP status " + std::to_string(status);
    } else if (std::strstr(f->statusText, "Timed out") || std::strstr(f->statusText, "timeout")) {
      error = prefix + "not finished within " + seconds(transferTimeout_) + " s";
    } else {
      error = prefix + "the browser could not reach it (refused, offline or not allowed)";
    }
  } else if (status >= 400) {
    error = prefix + "HTTP status " + std::to_string(status);
  } else if (size > static_cast<uint64_t>(maxBytes_)) {
    error = prefix + "larger than the limit of " + std::to_string(maxBytes_) + " bytes";
  }
  if (error.empty() && failure_ == Failure::None && data) {
    if (!options_.saveTo.empty()) {
      int fd = ::open(tempFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      size_t done = 0;
      while (fd >= 0 && done < size) {
        ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        done += static_cast<size_t>(n);
      }
      if (fd < 0 || done < size) {
        error = prefix + "cannot write " + options_.saveTo.string() + ": " + std::strerror(errno);
        ::unlink(tempFile_.c_str());
      } else {
        placePending_ = true;
      }
      if (fd >= 0) ::close(fd);
    } else {
      body_.assign(data, size);
    }
    workerReceived_ = size;
    live_.received = size;
    if (live_.expected < 0) live_.expected = static_cast<int64_t>(size);
  }
  if (status > 0 && status != 0xffff) live_.status = status;
  if (failure_ == Failure::None) live_.error = std::move(error);
  if (!live_.error.empty()) body_.clear();
  live_.done = true;
  workerDone_.store(true);
  version_.fetch_add(1);
  f->userData = nullptr;
  easy_ = nullptr;
  emscripten_fetch_close(f);
  return size;
}

void WebRequest::abort() {
  if (seen_.done) return;
  if (easy_) {
    auto* f = static_cast<emscripten_fetch_t*>(easy_);
    f->userData = nullptr;
    easy_ = nullptr;
    emscripten_fetch_close(f);
  }
  if (placePending_) ::unlink(tempFile_.c_str());
  placePending_ = false;
  body_.clear();
  live_.done = true;
  workerDone_.store(true);
  seen_.done = true;
  seen_.error = "download of " + url_ + " failed: abandoned";
}

void WebRequest::poll() {
  if (seen_.done) return;
  const auto now = Clock::now();
  if (!live_.done && easy_) {
    // The bounds the browser does not keep: checked once a frame.
    const std::string prefix = "download of " + url_ + " failed: ";
    std::string error;
    Failure why = Failure::None;
    const bool headed = !firstData_;
    if (!headed && now - lastActivity_ > std::chrono::duration<double>(connectTimeout_)) {
      why = Failure::Stalled;
      error = prefix + "no answer within " + seconds(connectTimeout_) + " s";
    } else if (headed && now - lastActivity_ > std::chrono::duration<double>(stallTimeout_)) {
      why = Failure::Stalled;
      error = prefix + "no data arrived for " + seconds(stallTimeout_) + " s" +
              (pauseWanted_.load() ? " while the network was unreachable" : "");
    } else if (live_.expected > maxBytes_ || static_cast<int64_t>(workerReceived_) > maxBytes_) {
      why = Failure::TooLarge;
      error = prefix + "larger than the limit of " + std::to_string(maxBytes_) + " bytes";
    }
    if (headed && lowSpeed_ > 0 && why == Failure::None) {
      // Whole windows of time since the head arrived.
      if (!windowStarted_) {
        windowStarted_ = true;
        windowStart_ = now;
        windowBytes_ = workerReceived_;
      } else if (now - windowStart_ >= std::chrono::duration<double>(lowSpeedWindow_)) {
        if (static_cast<double>(workerReceived_ - windowBytes_) < lowSpeed_ * lowSpeedWindow_) {
          why = Failure::TooSlow;
          error = prefix + "slower than " + seconds(lowSpeed_) + " bytes a second over " +
                  seconds(lowSpeedWindow_) + " s";
        }
        windowStart_ = now;
        windowBytes_ = workerReceived_;
      }
    }
    if (why != Failure::None) {
      failure_ = why;
      live_.error = std::move(error);
      auto* f = static_cast<emscripten_fetch_t*>(easy_);
      f->userData = nullptr;
      easy_ = nullptr;
      emscripten_fetch_close(f);
      live_.done = true;
      workerDone_.store(true);
      version_.fetch_add(1);
    }
  }
  if (version_.load() == polledVersion_) return;
  polledVersion_ = version_.load();
  if (system_ && WorkScript::active()) return pollRecorded();
  const State before{false, seen_.paused, seen_.received, seen_.expected, seen_.status, {}};
  seen_.received = live_.received;
  seen_.expected = live_.expected;
  seen_.status = live_.status;
  seen_.paused = live_.paused;
  if (live_.done) {
    seen_.error = live_.error;
    seen_.done = true;
    placeFile();
  }
  WorkRecord* rec = system_ ? WorkRecord::active() : nullptr;
  if (rec && (seen_.done || seen_.paused != before.paused || seen_.received != before.received ||
              seen_.expected != before.expected || seen_.status != before.status))
    rec->webSeen(id_, seen_.done, seen_.paused, seen_.received, seen_.expected, seen_.status,
                 seen_.error);
}

// On replay the game sees the recorded news once the transfer has got as far;
// the page cannot hold a frame for it, so it sees them in a later frame.
void WebRequest::pollRecorded() {
  WorkScript& tl = *WorkScript::active();
  const WorkNews* want = tl.due(WorkKind::Web, id_);
  if (!want) return;
  const bool done = want->phase == WorkNews::Phase::Done;
  if (!live_.done && (done || live_.received < want->received)) return;
  seen_.received = want->received;
  seen_.expected = want->expected;
  seen_.status = want->status;
  seen_.paused = want->phase == WorkNews::Phase::Paused;
  if (done) {
    seen_.error = want->text;
    seen_.done = true;
    placeFile();
  }
}

void WebRequest::placeFile() {
  if (!placePending_) return;
  placePending_ = false;
  if (seen_.error.empty() && ::rename(tempFile_.c_str(), options_.saveTo.c_str()) == 0) return;
  if (seen_.error.empty())
    seen_.error = "download of " + url_ + " failed: cannot write " + options_.saveTo.string() +
                  ": " + std::strerror(errno);
  ::unlink(tempFile_.c_str());
}

// The page cannot wait: what has arrived by now is all there is.
bool WebRequest::waitUntilFinished(Clock::time_point) {
  poll();
  return seen_.done;
}

bool WebRequest::waitForStep(Clock::time_point) {
  const bool moved = version_.load() != stepVersion_ || workerDone_.load();
  return moved;
}

// The browser holds nothing for an unreachable network; the stall bound
// ends a transfer that stops.
void WebRequest::setNetworkReachable(bool reachable) {
  pauseWanted_.store(!reachable);
}

void WebRequest::wakeWorker() {}

}  // namespace tw
