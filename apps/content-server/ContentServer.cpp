#include "apps/content-server/ContentServer.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

#include <httplib.h>

namespace tw {
namespace fs = std::filesystem;

namespace {

struct OpenFile {
  int fd = -1;
  std::vector<char> buffer;
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
};

std::string mimeOf(const fs::path& p) {
  std::string ext = p.extension().string();
  if (ext == ".txt") return "text/plain; charset=utf-8";
  if (ext == ".json") return "application/json";
  return "application/octet-stream";
}

bool insideRoot(const fs::path& realRoot, const fs::path& real) {
  auto r = realRoot.begin();
  auto p = real.begin();
  for (; r != realRoot.end(); ++r, ++p)
    if (p == real.end() || *p != *r) return false;
  return p != real.end();
}

// The connection the current server thread is serving (0: none).
thread_local uint64_t tConnection = 0;

std::string peerAddress(int sock) {
  sockaddr_storage a{};
  socklen_t len = sizeof a;
  if (::getpeername(sock, reinterpret_cast<sockaddr*>(&a), &len) != 0) return {};
  char text[64] = {0};
  if (a.ss_family == AF_INET)
    ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&a)->sin_addr, text, sizeof text);
  else if (a.ss_family == AF_INET6)
    ::inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&a)->sin6_addr, text, sizeof text);
  return text;
}

int localPort(int sock) {
  sockaddr_storage a{};
  socklen_t len = sizeof a;
  if (::getsockname(sock, reinterpret_cast<sockaddr*>(&a), &len) != 0) return -1;
  if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&a)->sin_port);
  if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&a)->sin6_port);
  return -1;
}

}  // namespace

// Connections being served, and a watchdog that cuts those whose request
// head is late. Each holds a duplicate of its socket, so the number the
// watchdog shuts down is never one the system has given to another socket.
//
// Only connections that have not sent their head are bounded: per client
// address, and all together by the server's threads. Past a bound the
// oldest of them is cut, never a newcomer and never one whose head is in,
// so idle sockets (every local client shares 127.0.0.1) cannot lock another
// client's requests out.
class ConnectionGuard {
 public:
  using Clock = std::chrono::steady_clock;
  struct Connection {
    int fd = -1;   // our duplicate
    ino_t socket;  // the socket's identity, kept alive by the duplicate
    std::string address;
    Clock::time_point headDue;
    bool headIn = false;  // httplib has read it, or it waits whole in the socket
    bool cut = false;
  };
  std::chrono::duration<double> headerTime;
  int perClient;
  int threads;
  int port = 0;
  std::mutex mutex;
  std::condition_variable wake;
  std::map<uint64_t, Connection> connections;  // by id: oldest first
  uint64_t nextId = 1;
  bool stopping = false;
  std::thread watchdog;

  ConnectionGuard(double headerSeconds, int connectionsPerClient, int serverThreads)
      : headerTime(headerSeconds), perClient(connectionsPerClient), threads(serverThreads) {
    watchdog = std::thread([this] { watch(); });
  }
  ~ConnectionGuard() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    wake.notify_all();
    watchdog.join();
    for (auto& [id, c] : connections) ::close(c.fd);
  }
  // Whether the connection's whole head has arrived, read by httplib or not
  // yet (a request queued for a server thread has sent it all the same).
  static bool headSent(Connection& c) {
    if (c.headIn) return true;
    char buf[8192 + 4];
    ssize_t n = ::recv(c.fd, buf, sizeof buf, MSG_PEEK | MSG_DONTWAIT);
    if (n > 0 &&
        std::string_view(buf, static_cast<size_t>(n)).find("\r\n\r\n") != std::string_view::npos)
      c.headIn = true;
    return c.headIn;
  }
  static void cut(Connection& c) {
    ::shutdown(c.fd, SHUT_RDWR);
    c.cut = true;
  }
  // Cuts the oldest connections without a head (of `address`, or of any
  // when it is null): as many as it takes to leave fewer than `bound` of
  // them, or `atLeast`.
  void cutIdle(const std::string* address, int bound, int atLeast = 0) {
    std::vector<Connection*> idle;
    for (auto& [id, c] : connections)
      if (!c.cut && (!address || c.address == *address) && !headSent(c)) idle.push_back(&c);
    const int n = std::max(atLeast, static_cast<int>(idle.size()) - bound + 1);
    for (int i = 0; i < n && i < static_cast<int>(idle.size()); ++i)
      cut(*idle[static_cast<size_t>(i)]);
  }
  void watch() {
    std::unique_lock lock(mutex);
    while (!stopping) {
      wake.wait_for(lock, std::chrono::milliseconds(100));
      const auto now = Clock::now();
      for (auto& [id, c] : connections) {
        if (c.cut || now < c.headDue || headSent(c)) continue;
        cut(c);
      }
    }
  }
  // The socket the server has just accepted: the one connected to our port
  // that no connection holds yet. Runs on the accepting thread, so no other
  // accept can come in between.
  int justAccepted(ino_t& socket) {
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir) return -1;
    int found = -1;
    while (dirent* e = ::readdir(dir)) {
      char* end = nullptr;
      long n = std::strtol(e->d_name, &end, 10);
      int fd = static_cast<int>(n);
      if (end == e->d_name || *end || fd == ::dirfd(dir)) continue;
      struct stat st {};
      if (::fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
      if (localPort(fd) != port || peerAddress(fd).empty()) continue;
      bool held = false;
      for (auto& [id, c] : connections) held = held || c.socket == st.st_ino;
      if (held) continue;
      found = fd;
      socket = st.st_ino;
      break;
    }
    ::closedir(dir);
    return found;
  }
  // Takes note of the socket just accepted, making room for it first among
  // the connections without a head. 0 when it cannot be told which socket
  // that is.
  uint64_t admit() {
    std::lock_guard lock(mutex);
    ino_t socket = 0;
    int sock = justAccepted(socket);
    if (sock < 0) return 0;
    int fd = ::dup(sock);
    if (fd < 0) return 0;
    std::string address = peerAddress(sock);
    cutIdle(&address, perClient);
    int live = 0;
    for (auto& [id, c] : connections) live += c.cut ? 0 : 1;
    // A thread for the newcomer: held by idle sockets it would wait for them.
    if (live >= threads) cutIdle(nullptr, threads, live - threads + 1);
    uint64_t id = nextId++;
    auto due = Clock::now() + std::chrono::duration_cast<Clock::duration>(headerTime);
    connections[id] = Connection{fd, socket, address, due, false, false};
    return id;
  }
  void headArrived(uint64_t id) {
    std::lock_guard lock(mutex);
    if (auto it = connections.find(id); it != connections.end()) it->second.headIn = true;
  }
  void release(uint64_t id) {
    std::lock_guard lock(mutex);
    auto it = connections.find(id);
    if (it == connections.end()) return;
    ::close(it->second.fd);
    connections.erase(it);
  }
};

namespace {

// httplib's pool of server threads, which learns of each connection as it
// is accepted.
class GuardedQueue : public httplib::TaskQueue {
 public:
  GuardedQueue(ConnectionGuard& guard, size_t threads) : guard_(guard), pool_(threads) {}
  void enqueue(std::function<void()> fn) override {
    uint64_t id = guard_.admit();
    pool_.enqueue([this, id, fn = std::move(fn)] {
      tConnection = id;
      fn();
      tConnection = 0;
      if (id) guard_.release(id);
    });
  }
  void shutdown() override { pool_.shutdown(); }

 private:
  ConnectionGuard& guard_;
  httplib::ThreadPool pool_;
};

}  // namespace

void ContentServer::setClientLimits(double headerSeconds, int connectionsPerClient) {
  headerSeconds_ = headerSeconds;
  connectionsPerClient_ = std::max(1, connectionsPerClient);
}

RangeAnswer answerRange(std::string_view header, uint64_t size) {
  RangeAnswer whole;
  std::string_view h = header;
  auto trim = [](std::string_view v) {
    while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
    while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
    return v;
  };
  h = trim(h);
  if (!h.starts_with("bytes=")) return whole;
  h = trim(h.substr(6));
  // Several ranges in one answer buy a bundle client nothing; the whole
  // file is a valid answer to them.
  if (h.find(',') != std::string_view::npos) return whole;
  size_t dash = h.find('-');
  if (dash == std::string_view::npos) return whole;
  auto number = [](std::string_view v, uint64_t& out) {
    if (v.empty() || v.size() > 19) return false;
    out = 0;
    for (char c : v) {
      if (c < '0' || c > '9') return false;
      out = out * 10 + static_cast<uint64_t>(c - '0');
    }
    return true;
  };
  std::string_view a = trim(h.substr(0, dash)), b = trim(h.substr(dash + 1));
  uint64_t x = 0, y = 0;
  RangeAnswer r;
  r.kind = RangeAnswer::Part;
  if (a.empty()) {
    // The last y bytes.
    if (!number(b, y)) return whole;
    if (y == 0 || size == 0) return {RangeAnswer::Unsatisfiable, 0, 0};
    r.count = std::min(y, size);
    r.first = size - r.count;
    return r;
  }
  if (!number(a, x)) return whole;
  if (!b.empty() && (!number(b, y) || y < x)) return whole;
  if (x >= size) return {RangeAnswer::Unsatisfiable, 0, 0};
  uint64_t last = b.empty() ? size - 1 : std::min(y, size - 1);
  r.first = x;
  r.count = last - x + 1;
  return r;
}

std::string servablePath(std::string_view requestPath) {
  if (requestPath.empty() || requestPath.front() != '/') return {};
  std::string_view rest = requestPath.substr(1);
  if (rest.empty()) return {};
  for (char c : rest) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f || c == '\\') return {};
  }
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = rest.find('/', start);
    if (end == std::string_view::npos) end = rest.size();
    std::string_view part = rest.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return {};
    start = end + 1;
  }
  return std::string(rest);
}

ContentServer::ContentServer(fs::path root, std::string listName)
    : root_(std::move(root)), listName_(std::move(listName)) {}

ContentServer::~ContentServer() {
  stop();
}

std::string ContentServer::baseUrl() const {
  std::string host = host_.find(':') != std::string::npos ? "[" + host_ + "]" : host_;
  return "http://" + host + ":" + std::to_string(port_);
}

std::string ContentServer::url(std::string_view path) const {
  std::string_view p = path;
  while (!p.empty() && p.front() == '/') p.remove_prefix(1);
  return baseUrl() + "/" + std::string(p);
}

std::string ContentServer::makeList() const {
  std::vector<std::string> files;
  std::error_code ec;
  for (auto& e : fs::directory_iterator(root_, ec)) {
    if (e.path().extension() == ".bundle" && e.is_regular_file(ec))
      files.push_back(e.path().filename().string());
  }
  std::sort(files.begin(), files.end());
  std::string text;
  for (auto& f : files) text += fs::path(f).stem().string() + "<url>" + url(f) + "\n";
  return text;
}

bool ContentServer::start(int port, const std::string& host, std::string* err) {
  auto fail = [&](const std::string& why) {
    if (err) *err = why;
    server_.reset();
    guard_.reset();
    return false;
  };
  if (running_)
    return fail("the content server is already running on port " + std::to_string(port_));
  std::error_code ec;
  if (!fs::is_directory(root_, ec))
    return fail("content server root " + root_.string() + " is not a folder");
  realRoot_ = fs::canonical(root_, ec);
  if (ec)
    return fail("content server root " + root_.string() + " cannot be resolved: " + ec.message());
  host_ = host;
  // Threads enough that a client's idle share still leaves room for others.
  constexpr int kThreads = 32;
  guard_ = std::make_unique<ConnectionGuard>(headerSeconds_, connectionsPerClient_, kThreads);
  server_ = std::make_unique<httplib::Server>();
  server_->new_task_queue = [guard = guard_.get()] { return new GuardedQueue(*guard, kThreads); };
  server_->set_keep_alive_max_count(1);
  server_->set_pre_routing_handler(
      [guard = guard_.get()](const httplib::Request&, httplib::Response&) {
        guard->headArrived(tConnection);
        return httplib::Server::HandlerResponse::Unhandled;
      });
  // httplib's default sets SO_REUSEPORT, which lets a second server bind the
  // same port and quietly take half the connections; plain address reuse
  // only spares the wait after a restart.
  server_->set_socket_options([](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  // A client that holds its transfer (offline for a while) should find the
  // connection still there when it reads again.
  server_->set_write_timeout(60, 0);
  server_->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
    requests_.fetch_add(1);
    std::string rel = servablePath(req.path);
    if (rel.empty()) {
      res.status = 403;
      res.set_content("refused\n", "text/plain");
      return;
    }
    fs::path full = root_ / rel;
    std::error_code e;
    fs::path real = fs::weakly_canonical(full, e);
    if (e || !insideRoot(realRoot_, real)) {
      res.status = 403;
      res.set_content("refused\n", "text/plain");
      return;
    }
    auto file = std::make_shared<OpenFile>();
    file->fd = ::open(real.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (file->fd < 0 || ::fstat(file->fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      if (rel == listName_ && file->fd < 0) {
        res.set_content(makeList(), "text/plain; charset=utf-8");
        return;
      }
      res.status = 404;
      res.set_content("not found\n", "text/plain");
      return;
    }
    file->buffer.resize(256 * 1024);
    res.set_header("Accept-Ranges", "bytes");
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    // The file's version, so a client that goes on with a part it has asks
    // for the rest of the same file (If-Range), or gets the whole new one.
    char etag[64];
    std::snprintf(etag, sizeof etag, "\"%llx-%llx\"", static_cast<unsigned long long>(size),
                  static_cast<unsigned long long>(st.st_mtim.tv_sec) * 1000000000ull +
                      static_cast<unsigned long long>(st.st_mtim.tv_nsec));
    res.set_header("ETag", etag);
    const bool sameFile = !req.has_header("If-Range") || req.get_header_value("If-Range") == etag;
    uint64_t first = 0, count = size;
    // httplib would cut the answer to the request's ranges once more after
    // this handler, and gets ranges past the end wrong (a negative length
    // sent as a huge Content-Length); the ranges are answered here alone.
    // The request object is httplib's own non-const local, handed over as
    // const, so clearing its parsed ranges is defined.
    const_cast<httplib::Request&>(req).ranges.clear();
    if (req.has_header("Range") && sameFile) {
      RangeAnswer a = answerRange(req.get_header_value("Range"), size);
      if (a.kind == RangeAnswer::Unsatisfiable) {
        res.status = 416;
        res.set_header("Content-Range", "bytes */" + std::to_string(size));
        return;
      }
      if (a.kind == RangeAnswer::Part) {
        first = a.first;
        count = a.count;
        res.status = 206;
        res.set_header("Content-Range", "bytes " + std::to_string(first) + "-" +
                                            std::to_string(first + count - 1) + "/" +
                                            std::to_string(size));
      }
    }
    if (count == 0) {
      // httplib sends a provider of no bytes without any length.
      res.set_content("", mimeOf(real));
      return;
    }
    res.set_content_provider(static_cast<size_t>(count), mimeOf(real),
                             [file, first](size_t offset, size_t length, httplib::DataSink& sink) {
                               size_t n = std::min(length, file->buffer.size());
                               ssize_t got = ::pread(file->fd, file->buffer.data(), n,
                                                     static_cast<off_t>(first + offset));
                               if (got <= 0) return false;
                               return sink.write(file->buffer.data(), static_cast<size_t>(got));
                             });
  });
  if (port == 0) {
    port_ = server_->bind_to_any_port(host);
    if (port_ <= 0) return fail("the content server cannot bind a port on " + host);
  } else {
    if (!server_->bind_to_port(host, port))
      return fail("the content server cannot bind " + host + ":" + std::to_string(port));
    port_ = port;
  }
  guard_->port = port_;
  running_ = true;
  listenEnded_ = false;
  thread_ = std::thread([this] {
    server_->listen_after_bind();
    running_ = false;
    listenEnded_ = true;
  });
  // A stop() before the thread is listening would be lost (httplib ignores
  // a stop of a server not yet running), and its join would never return.
  while (!server_->is_running() && !listenEnded_.load())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return true;
}

void ContentServer::stop() {
  if (!server_) return;
  server_->stop();
  if (thread_.joinable()) thread_.join();
  server_.reset();
  guard_.reset();
  running_ = false;
}

}  // namespace tw
