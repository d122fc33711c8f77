#include "apps/content-server/ContentServer.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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

}  // namespace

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
  server_ = std::make_unique<httplib::Server>();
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
    uint64_t first = 0, count = size;
    // httplib would cut the answer to the request's ranges once more after
    // this handler, and gets ranges past the end wrong (a negative length
    // sent as a huge Content-Length); the ranges are answered here alone.
    // The request object is httplib's own non-const local, handed over as
    // const, so clearing its parsed ranges is defined.
    const_cast<httplib::Request&>(req).ranges.clear();
    if (req.has_header("Range")) {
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
  running_ = false;
}

}  // namespace tw
