#include "engine/net/WebRequest.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "engine/core/AppSettings.h"
#include "engine/core/WorkNews.h"
#include "engine/net/NetSystem.h"
#include "engine/net/PartialFiles.h"
#include "engine/platform/Platform.h"
#include "engine/runtime/Engine.h"

namespace tw {
namespace {
using Clock = std::chrono::steady_clock;

// Only s is lowered, so prefix must be given in lower case.
bool startsNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// 1 TiB: far past any download, and exact as a double and a curl_off_t.
constexpr int64_t kMaxBytesLimit = int64_t{1} << 40;

std::string seconds(double s) {
  std::string t = std::to_string(s);
  t.erase(t.find_last_not_of('0') + 1);
  if (!t.empty() && t.back() == '.') t.pop_back();
  return t;
}
// Failures of the way to the server, which may pass by themselves.
bool passingFailure(CURLcode result) {
  switch (result) {
    case CURLE_PARTIAL_FILE:
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return true;
    default:
      return false;
  }
}

std::string_view trimmed(std::string_view v) {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() &&
         (v.back() == ' ' || v.back() == '\t' || v.back() == '\r' || v.back() == '\n'))
    v.remove_suffix(1);
  return v;
}

}  // namespace

PartialDownload::~PartialDownload() {
  if (!file_.empty()) ::unlink(file_.c_str());
}

WebRequest::WebRequest(std::string url, WebRequestOptions options)
    : url_(std::move(url)), options_(std::move(options)) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  needsNetwork_ = !startsNoCase(url_, "file:");
  Engine* engine = Engine::exists() ? &Engine::current() : nullptr;
  if (engine) {
    AppSettings& s = engine->settings();
    // Ranges that keep every limit in force and every conversion defined.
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
  if (!startsNoCase(url_, "http://") && !startsNoCase(url_, "https://") && needsNetwork_) {
    failAtOnce("download of " + url_ +
               " failed: only http, https and file addresses can be fetched");
    return;
  }
  if (engine && needsNetwork_ && !engine->platform().isNetworkReachable()) {
    failAtOnce("download of " + url_ + " failed: the network is unreachable");
    return;
  }
  noteStep();
  BackgroundWork::instance().add(this);
  registered_ = true;
  worker_ = std::thread([this] { run(); });
}

WebRequest::~WebRequest() {
  // The worker uses this object until it ends, so it is cancelled, woken and joined before the
  // file is dropped and the request leaves the lists that point to it.
  cancel_.store(true);
  wakeWorker();
  if (worker_.joinable()) worker_.join();
  if (placePending_) ::unlink(tempFile_.c_str());  // finished, but never seen to
  if (registered_) BackgroundWork::instance().remove(this);
  if (system_) system_->detach(this);
}

// For use before a worker exists, which is why no lock is taken. Both states are filled, so that
// getters, waitUntilFinished and the frame wait all find the request finished without a poll.
void WebRequest::failAtOnce(std::string error) {
  seen_.done = true;
  seen_.error = error;
  live_.done = true;
  live_.error = std::move(error);
  workerDone_.store(true);
}

float WebRequest::progress() const {
  if (seen_.done) return 1.0f;
  // Covers both -1 (size unknown) and 0, which would divide by zero.
  if (seen_.expected <= 0) return 0.0f;
  double p = static_cast<double>(seen_.received) / static_cast<double>(seen_.expected);
  // Full only once done: a caller that waits for 1 must not run ahead.
  return static_cast<float>(std::min(p, 0.999));
}

const std::string& WebRequest::bytes() const {
  static const std::string empty;
  return seen_.done ? body_ : empty;
}

// Moves the body out, so it can be taken once; before the end it gives an empty string and leaves
// the body alone.
std::string WebRequest::takeBytes() {
  return seen_.done ? std::move(body_) : std::string();
}

// Blocks until the worker has ended; after the join its fields can be touched without a lock. A
// request already seen as done keeps its result, but one that finished unseen is dropped along
// with its temporary file.
void WebRequest::abort() {
  if (seen_.done) return;
  cancel_.store(true);
  wakeWorker();
  if (worker_.joinable()) worker_.join();
  if (placePending_) ::unlink(tempFile_.c_str());
  placePending_ = false;
  body_.clear();
  seen_.done = true;
  seen_.error = "download of " + url_ + " failed: abandoned";
}

void WebRequest::poll() {
  if (seen_.done) return;
  if (system_ && WorkScript::active()) return pollRecorded();
  // Nothing new costs no lock: a frame loop polling a held transfer must
  // not keep the worker from the mutex.
  if (version_.load(std::memory_order_acquire) == polledVersion_) return;
  std::lock_guard lock(mutex_);
  polledVersion_ = version_.load(std::memory_order_relaxed);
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

void WebRequest::pollRecorded() {
  WorkScript& tl = *WorkScript::active();
  const WorkNews* want = tl.due(WorkKind::Web, id_);
  if (!want) return;  // the game saw no news of it in this frame
  const bool done = want->phase == WorkNews::Phase::Done;
  auto name = [&] { return workName(WorkKind::Web, id_, workAddressName(url_)); };
  std::unique_lock lock(mutex_);
  const auto waited = Clock::now();
  if (!changed_.wait_until(lock, waited + tl.hold(), [&] {
        return live_.done || (!done && live_.received >= want->received);
      })) {
    tl.fail(name() + " is slower than when it was recorded: by frame " +
            std::to_string(tl.frame()) + " the recording had received " +
            std::to_string(want->received) + " bytes" + (done ? " and finished" : "") +
            ", this replay " + std::to_string(live_.received) + " bytes after waiting " +
            seconds(std::chrono::duration<double>(tl.hold()).count()) + " s");
    return;
  }
  const bool failedNow = live_.done && !live_.error.empty();
  const bool failedThen = done && !want->text.empty();
  if (failedNow && !failedThen) {
    // What it fetched is not in the recording: its server must answer again.
    tl.fail(name() + " failed on this replay (" + live_.error + "); " +
            (done ? "the recording received it whole" : "the recording's went on") + " (frame " +
            std::to_string(tl.frame()) +
            "): a replay fetches its content again, so its server must be there");
    return;
  }
  if (failedThen && !failedNow) {
    tl.fail(name() + " succeeded on this replay; the recording's failed (frame " +
            std::to_string(tl.frame()) + "): " + want->text);
    return;
  }
  if (done && !failedThen && live_.received != want->received) {
    tl.fail(name() + " brought " + std::to_string(live_.received) + " bytes on this replay, " +
            std::to_string(want->received) + " when recorded: the server's content has changed");
    return;
  }
  seen_.received = want->received;
  seen_.expected = want->expected;
  seen_.status = want->status;
  seen_.paused = want->phase == WorkNews::Phase::Paused;
  if (done) {
    seen_.error = want->text;
    seen_.done = true;
    std::string recorded = seen_.error;
    placeFile();
    if (seen_.error != recorded)
      tl.fail(name() + " could not be put in place on this replay (" + seen_.error + ")");
  }
}

// Called with mutex_ held, after live_.done was read under it, which makes the worker's last write
// to placePending_ visible. Clearing the flag first makes the rename a single attempt, and leaves
// the destructor nothing to delete.
void WebRequest::placeFile() {
  if (!placePending_) return;
  placePending_ = false;
  // Both names are in one folder, so the rename swaps the file in as one step and replaces an
  // older file of that name.
  if (seen_.error.empty() && ::rename(tempFile_.c_str(), options_.saveTo.c_str()) == 0) return;
  if (seen_.error.empty())
    seen_.error = "download of " + url_ + " failed: cannot write " + options_.saveTo.string() +
                  ": " + std::strerror(errno);
  ::unlink(tempFile_.c_str());
}

bool WebRequest::waitUntilFinished(Clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  bool ok = changed_.wait_until(lock, deadline, [&] { return live_.done; });
  // poll() locks the same mutex, which is not recursive.
  lock.unlock();
  poll();
  return ok;
}

void WebRequest::noteStep() {
  lastStep_.store(Clock::now().time_since_epoch().count());
}

bool WebRequest::waitForNews(Clock::time_point deadline, Clock::duration grace) {
  const Clock::time_point last{Clock::duration(lastStep_.load())};
  return waitForStep(std::min(deadline, std::max(Clock::now(), last + grace)));
}

// Waits for one piece of news since the last call, not for the end. It keeps its own mark,
// stepVersion_, so a poll in between does not use that news up.
bool WebRequest::waitForStep(Clock::time_point deadline) {
  // A held transfer cannot move until a frame changes the network, so it
  // must not hold the frame up either.
  auto ready = [&] {
    // Held means both that the worker has paused and that a pause is still wanted. Once the
    // network is back the second is false, and the wait again lasts until the worker moves.
    return version_.load() != stepVersion_ || workerDone_.load() ||
           (livePaused_.load() && pauseWanted_.load());
  };
  bool ok = ready();
  if (!ok) {
    std::unique_lock lock(mutex_);
    ok = changed_.wait_until(lock, deadline, ready);
  }
  stepVersion_ = version_.load();
  return ok;
}

void WebRequest::setNetworkReachable(bool reachable) {
  // exchange returns the old wish, so repeating the same network state wakes nobody.
  if (pauseWanted_.exchange(!reachable) == !reachable) return;
  wakeWorker();
}

// Set cancel_ or pauseWanted_ before calling this. The worker sleeps in one of two places,
// curl_multi_poll while running or workerWake_ while held, and both are woken because the caller
// cannot tell which it is.
void WebRequest::wakeWorker() {
  {
    std::lock_guard lock(mutex_);
    // multi_ is null before the transfer is set up and after it ends. Holding the lock keeps the
    // worker from freeing the handle during this call.
    if (multi_) curl_multi_wakeup(static_cast<CURLM*>(multi_));
  }
  // Taken so that a worker between its check and its wait cannot miss it.
  { std::lock_guard lock(wakeMutex_); }
  workerWake_.notify_all();
}

void WebRequest::run() {
  std::string error = runTransfer();
  {
    // The end, its error and the new version go out under one lock, so poll() cannot see the
    // request done without its error.
    std::lock_guard lock(mutex_);
    live_.done = true;
    live_.error = std::move(error);
    version_.fetch_add(1);
    workerDone_.store(true);
  }
  changed_.notify_all();
}

void WebRequest::onActivity() {
  lastActivity_ = Clock::now();
  noteStep();
}

size_t WebRequest::onData(const char* data, size_t size) {
  if (cancel_.load()) {
    failure_ = Failure::Cancelled;
    return 0;
  }
  auto* easy = static_cast<CURL*>(easy_);
  if (firstData_) {
    firstData_ = false;
    curl_off_t length = -1;
    long code = 0;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
    if (resumeAt_ > 0) {
      if (code == 206 && rangeStart_ == static_cast<int64_t>(resumeAt_)) {
        resumedAt_ = resumeAt_;
        if (length >= 0) length += static_cast<curl_off_t>(resumeAt_);
      } else if (code == 206) {
        failure_ = Failure::OtherRange;
        return 0;
      } else {
        // The whole file (the server's has changed, or it serves no ranges).
        if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0) {
          failure_ = Failure::WriteFailed;
          writeError_ = "cannot write " + options_.saveTo.string() + ": " + std::strerror(errno);
          return 0;
        }
        resumeAt_ = 0;
        workerReceived_ = 0;
      }
    }
    if (fd_ < 0 && length > 0 && length <= maxBytes_) body_.reserve(static_cast<size_t>(length));
    std::lock_guard lock(mutex_);
    live_.expected = length;
    live_.status = code;
    live_.received = workerReceived_;
    version_.fetch_add(1);
  }
  if (workerReceived_ + size > static_cast<uint64_t>(maxBytes_)) {
    failure_ = Failure::TooLarge;
    return 0;
  }
  if (fd_ >= 0) {
    size_t done = 0;
    while (done < size) {
      ssize_t n = ::write(fd_, data + done, size - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        failure_ = Failure::WriteFailed;
        writeError_ = "cannot write " + options_.saveTo.string() + ": " + std::strerror(errno);
        return 0;
      }
      done += static_cast<size_t>(n);
    }
  } else {
    body_.append(data, size);
  }
  onActivity();
  {
    std::lock_guard lock(mutex_);
    workerReceived_ += size;
    live_.received = workerReceived_;
    version_.fetch_add(1);
  }
  changed_.notify_all();
  return size;
}

size_t WebRequest::writeCallback(char* data, size_t size, size_t count, void* self) {
  return static_cast<WebRequest*>(self)->onData(data, size * count);
}

size_t WebRequest::headerCallback(char* data, size_t size, size_t count, void* self) {
  auto* r = static_cast<WebRequest*>(self);
  r->onActivity();
  r->onHeader(std::string_view(data, size * count));
  return size * count;
}

void WebRequest::onHeader(std::string_view line) {
  line = trimmed(line);
  if (line.starts_with("HTTP/")) {  // a new answer (after a redirect, say)
    etag_.clear();
    lastModified_.clear();
    rangeStart_ = -1;
    return;
  }
  size_t colon = line.find(':');
  if (colon == std::string_view::npos) return;
  std::string name(trimmed(line.substr(0, colon)));
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string_view value = trimmed(line.substr(colon + 1));
  if (value.size() > 200) return;
  if (name == "etag" && !value.starts_with("W/")) {
    etag_ = value;  // a weak one cannot stand in If-Range
  } else if (name == "last-modified") {
    lastModified_ = value;
  } else if (name == "content-range" && value.starts_with("bytes ")) {
    std::string_view v = trimmed(value.substr(6));
    int64_t n = 0;
    size_t i = 0;
    for (; i < v.size() && i < 18 && v[i] >= '0' && v[i] <= '9'; ++i) n = n * 10 + (v[i] - '0');
    rangeStart_ = i > 0 && i < v.size() && v[i] == '-' ? n : -1;
  }
}

std::string WebRequest::runTransfer() {
  const std::string prefix = "download of " + url_ + " failed: ";
  std::string validator;
  if (!options_.saveTo.empty()) {
    // Goes on with what an earlier transfer of it received, when that file
    // is as it left it.
    if (std::shared_ptr<PartialDownload> resume = std::move(options_.resumeFrom);
        resume && !startsNoCase(url_, "file:")) {
      std::filesystem::path file = resume->release();
      fd_ = ::open(file.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
      struct stat st {};
      if (fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) &&
          static_cast<uint64_t>(st.st_size) == resume->bytes() &&
          ::lseek(fd_, 0, SEEK_END) == st.st_size) {
        tempFile_ = file;
        resumeAt_ = resume->bytes();
        workerReceived_ = resumeAt_;
        validator = resume->validator();
      } else {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        ::unlink(file.c_str());
      }
    }
    if (fd_ < 0) {
      static std::atomic<unsigned> counter{0};
      tempFile_ = partialFilePath(options_.saveTo, counter.fetch_add(1));
      fd_ = ::open(tempFile_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd_ < 0)
        return prefix + "cannot write " + options_.saveTo.string() + ": " + std::strerror(errno);
    }
  }
  CURL* easy = curl_easy_init();
  CURLM* multi = curl_multi_init();
  if (!easy || !multi) {
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
    if (fd_ >= 0) {
      ::close(fd_);
      ::unlink(tempFile_.c_str());
    }
    return prefix + "the transfer could not be set up";
  }
  easy_ = easy;
  char errbuf[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(easy, CURLOPT_URL, url_.c_str());
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https,file");
  // A server may send us elsewhere on the web, never into local files.
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(std::max(1.0, std::ceil(connectTimeout_ * 1000))));
  curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBytes_));
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 256L * 1024);
  curl_easy_setopt(easy, CURLOPT_USERAGENT, "twinform/1");
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, writeCallback);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, headerCallback);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
  curl_slist* headers = nullptr;
  if (resumeAt_ > 0) {
    const std::string range = std::to_string(resumeAt_) + "-";
    curl_easy_setopt(easy, CURLOPT_RANGE, range.c_str());
    if (!validator.empty()) {
      headers = curl_slist_append(headers, ("If-Range: " + validator).c_str());
      curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    }
  }
  curl_multi_add_handle(multi, easy);
  {
    std::lock_guard lock(mutex_);
    multi_ = multi;
  }

  const auto stall = std::chrono::duration<double>(stallTimeout_);
  const auto window = std::chrono::duration<double>(lowSpeedWindow_);
  const auto started = Clock::now();
  lastActivity_ = started;
  // The low-speed check looks at whole windows of connected, unpaused time.
  auto windowStart = started;
  uint64_t windowBytes = workerReceived_;
  bool connected = !needsNetwork_;
  bool paused = false;
  CURLcode result = CURLE_OK;
  std::string multiError;
  for (;;) {
    if (cancel_.load()) {
      failure_ = Failure::Cancelled;
      break;
    }
    bool wantPause = pauseWanted_.load();
    if (wantPause != paused) {
      curl_easy_pause(easy, wantPause ? CURLPAUSE_RECV : CURLPAUSE_CONT);
      paused = wantPause;
      {
        std::lock_guard lock(mutex_);
        live_.paused = paused;
        livePaused_.store(paused);
        version_.fetch_add(1);
      }
      changed_.notify_all();
    }
    int running = 0;
    CURLMcode mc = curl_multi_perform(multi, &running);
    if (mc != CURLM_OK) {
      multiError = curl_multi_strerror(mc);
      break;
    }
    bool finished = false;
    int queued = 0;
    while (CURLMsg* m = curl_multi_info_read(multi, &queued)) {
      if (m->msg == CURLMSG_DONE) {
        result = m->data.result;
        finished = true;
      }
    }
    if (finished || running == 0) break;
    if (!connected) {
      curl_off_t t = 0;
      curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &t);
      if (t > 0) {
        connected = true;
        onActivity();
      }
    }
    const auto now = Clock::now();
    if (connected && now - lastActivity_ > stall) {
      failure_ = Failure::Stalled;
      break;
    }
    if (transferTimeout_ > 0 && now - started > std::chrono::duration<double>(transferTimeout_)) {
      failure_ = Failure::TimedOut;
      break;
    }
    if (!connected || paused) {
      windowStart = now;
      windowBytes = workerReceived_;
    } else if (now - windowStart >= window) {
      if (lowSpeed_ > 0 &&
          static_cast<double>(workerReceived_ - windowBytes) < lowSpeed_ * lowSpeedWindow_) {
        failure_ = Failure::TooSlow;
        break;
      }
      windowStart = now;
      windowBytes = workerReceived_;
    }
    if (paused) {
      // libcurl's poll does not keep to its timeout while the transfer is
      // held, which would hide a stall; wait on our own wake-up instead.
      std::unique_lock lock(wakeMutex_);
      workerWake_.wait_for(lock, std::chrono::milliseconds(50),
                           [&] { return cancel_.load() || !pauseWanted_.load(); });
    } else {
      curl_multi_poll(multi, nullptr, 0, 50, nullptr);
    }
  }
  {
    std::lock_guard lock(mutex_);
    multi_ = nullptr;
  }
  long code = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
  curl_multi_remove_handle(multi, easy);
  curl_easy_cleanup(easy);
  curl_multi_cleanup(multi);
  curl_slist_free_all(headers);
  easy_ = nullptr;

  std::string error;
  switch (failure_) {
    case Failure::Cancelled:
      error = prefix + "abandoned";
      break;
    case Failure::Stalled:
      error = prefix + "no data arrived for " + seconds(stallTimeout_) + " s" +
              (paused ? " while the network was unreachable" : "");
      break;
    case Failure::TooLarge:
      error = prefix + "larger than the limit of " + std::to_string(maxBytes_) + " bytes";
      break;
    case Failure::TooSlow:
      error = prefix + "slower than " + seconds(lowSpeed_) + " bytes a second over " +
              seconds(lowSpeedWindow_) + " s";
      break;
    case Failure::TimedOut:
      error = prefix + "not finished within " + seconds(transferTimeout_) + " s";
      break;
    case Failure::WriteFailed:
      error = prefix + writeError_;
      break;
    case Failure::OtherRange:
      error = prefix + "the server went on from another byte than the " +
              std::to_string(resumeAt_) + " asked for";
      break;
    case Failure::None:
      if (!multiError.empty()) {
        error = prefix + multiError;
      } else if (result == CURLE_HTTP_RETURNED_ERROR || code >= 400) {
        error = prefix + "HTTP status " + std::to_string(code);
        // 416: what was kept is no start of the server's file (any more).
        retryable_ = code == 408 || code == 429 || code >= 500 || (code == 416 && resumeAt_ > 0);
      } else if (result == CURLE_FILESIZE_EXCEEDED) {
        error = prefix + "larger than the limit of " + std::to_string(maxBytes_) + " bytes";
      } else if (result != CURLE_OK) {
        retryable_ = passingFailure(result);
        error = prefix + curl_easy_strerror(result);
        if (errbuf[0] && std::string_view(errbuf) != curl_easy_strerror(result)) {
          std::string detail(errbuf);
          while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r'))
            detail.pop_back();
          error += " (" + detail + ")";
        }
      }
      break;
  }
  if (failure_ == Failure::Stalled || failure_ == Failure::TooSlow ||
      failure_ == Failure::TimedOut || failure_ == Failure::OtherRange)
    retryable_ = true;
  if (code > 0) {
    std::lock_guard lock(mutex_);
    live_.status = code;
    version_.fetch_add(1);
  }
  if (fd_ >= 0) {
    if (error.empty() && options_.syncToDisk && ::fsync(fd_) != 0)
      error = prefix + "cannot write " + options_.saveTo.string() + ": " + std::strerror(errno);
    ::close(fd_);
    fd_ = -1;
    // Renamed into place by the main thread when the request reads as done
    // (placeFile), so the file shows in the frame the game sees the end.
    if (error.empty()) {
      placePending_ = true;
    } else if (options_.keepPartial && retryable_ && failure_ != Failure::OtherRange &&
               code != 416 && workerReceived_ > 0) {
      partial_ = std::make_shared<PartialDownload>(tempFile_, workerReceived_,
                                                   etag_.empty() ? lastModified_ : etag_);
    } else {
      ::unlink(tempFile_.c_str());
    }
  }
  if (!error.empty()) body_.clear();
  return error;
}

}  // namespace tw
