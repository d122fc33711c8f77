#pragma once
// Serves one folder over HTTP: the built content bundles and the content
// list. Runs on its own threads, in-process (the app, tests) or as the
// twinform-content-server program. Only regular files inside the folder are
// served; a path that climbs out, even through a symbolic link, is refused.
// Sizes are exact (Content-Length) and byte ranges are honoured, so clients
// can resume.
//
// When the folder has no file named like the list (content-list.txt by
// default), the server answers that path with a list it makes from the
// folder's *.bundle files, one "NAME<url>ADDRESS" line each, with its own
// address, so a server on a free port still hands out working addresses.
//
// A client cannot hold the server up: the head of each request must arrive
// within a bound, one client address holds a bounded number of connections
// that have not sent their head (past it, its oldest such connection is cut;
// so are the oldest idle ones of any address when the server's threads are
// all taken), and a connection serves one request. A request whose head is
// in is never refused for another client's idle sockets.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace tw {

class ConnectionGuard;

class ContentServer {
 public:
  static constexpr double kHeaderSeconds = 10;
  static constexpr int kConnectionsPerClient = 8;

  explicit ContentServer(std::filesystem::path root, std::string listName = "content-list.txt");
  ~ContentServer();
  ContentServer(const ContentServer&) = delete;
  ContentServer& operator=(const ContentServer&) = delete;

  // Binds host:port (port 0: any free one) and starts serving; false and
  // *err when the folder is missing or the port cannot be bound.
  bool start(int port = 0, const std::string& host = "127.0.0.1", std::string* err = nullptr);
  // The bounds above (connections without a head, per address); they take
  // effect at the next start().
  void setClientLimits(double headerSeconds, int connectionsPerClient);
  void stop();
  bool running() const { return running_.load(); }
  int port() const { return port_; }
  // "http://HOST:PORT" without a trailing slash.
  std::string baseUrl() const;
  // baseUrl() + "/" + path.
  std::string url(std::string_view path) const;
  const std::filesystem::path& root() const { return root_; }
  // Requests answered so far (any status); for tools and tests.
  uint64_t requestCount() const { return requests_.load(); }

  // The generated list text (see above).
  std::string makeList() const;

 private:
  std::filesystem::path root_;
  std::filesystem::path realRoot_;
  std::string listName_;
  std::string host_;
  int port_ = 0;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<bool> listenEnded_{false};
  std::atomic<uint64_t> requests_{0};
  double headerSeconds_ = kHeaderSeconds;
  int connectionsPerClient_ = kConnectionsPerClient;
  std::unique_ptr<ConnectionGuard> guard_;
};

// The part of a request path that names a file under the root: percent
// decoding already done, no empty, "." or ".." segments, no "\\" and no
// control characters. Empty when refused.
std::string servablePath(std::string_view requestPath);

// How to answer a Range header for a file of `size` bytes: the whole file
// (no header, a form we do not serve, several ranges), one part, or 416.
struct RangeAnswer {
  enum Kind { Whole, Part, Unsatisfiable } kind = Whole;
  uint64_t first = 0;
  uint64_t count = 0;
};
RangeAnswer answerRange(std::string_view header, uint64_t size);

}  // namespace tw
