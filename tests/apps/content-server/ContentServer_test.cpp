// The content server as clients see it on the wire.
#include "apps/content-server/ContentServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "engine/net/HttpTestTools.h"
#include "support/EngineFixture.h"

namespace tw {
namespace {
namespace fs = std::filesystem;
using test::rawRequest;

// Makes n predictable bytes: 7, 138, 13 and so on, since 2 * 131 + 7 = 269 wraps to 13. As 131 is
// odd, each byte value turns up once in every 256 positions, so a range sent from a slightly wrong
// offset does not compare equal.
std::string bytes(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + 7) & 0xff);
  return s;
}

class ContentServerTest : public ::testing::Test {
 protected:
  ContentServerTest() : dir_(test::makeTempDir()) {
    root_ = fs::path(dir_) / "www";
    fs::create_directories(root_ / "sub");
    std::ofstream(root_ / "Qenmara.bundle", std::ios::binary) << bytes(300000);
    std::ofstream(root_ / "Zyrvane.bundle", std::ios::binary) << bytes(10);
    std::ofstream(root_ / "sub" / "notes.txt") << "hello\n";
    std::ofstream(fs::path(dir_) / "secret.txt") << "secret\n";
    fs::create_symlink(fs::path(dir_) / "secret.txt", root_ / "leak.txt");
    fs::create_symlink(fs::path(dir_), root_ / "up");
    server_ = std::make_unique<ContentServer>(root_);
    std::string err;
    // Port 0 lets the system pick a free port, so tests read the real one from port(). EXPECT is
    // used because ASSERT returns from the function, which a constructor does not allow.
    EXPECT_TRUE(server_->start(0, "127.0.0.1", &err)) << err;
  }
  ~ContentServerTest() override {
    // The server goes first, so it is no longer serving from the folder when that is deleted.
    server_.reset();
    fs::remove_all(dir_);
  }
  std::string dir_;
  fs::path root_;
  std::unique_ptr<ContentServer> server_;
};

TEST_F(ContentServerTest, ServesFilesWithTheirExactLength) {
  EXPECT_GT(server_->port(), 0);
  auto r = rawRequest(server_->port(), "GET", "/Qenmara.bundle");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.headers["content-length"], "300000");
  EXPECT_EQ(r.headers["accept-ranges"], "bytes");
  // Compared inside EXPECT_TRUE so that a failure does not print 300000 bytes of binary data.
  EXPECT_TRUE(r.body == bytes(300000));
  // HEAD must announce the length GET would send, while carrying no body.
  auto h = rawRequest(server_->port(), "HEAD", "/Qenmara.bundle");
  EXPECT_EQ(h.status, 200);
  EXPECT_EQ(h.headers["content-length"], "300000");
  EXPECT_EQ(h.body, "");
}

TEST_F(ContentServerTest, HonoursByteRanges) {
  const std::string all = bytes(300000);
  struct Case {
    std::string range;
    int status;
    std::string contentRange;
    std::string body;
  } cases[] = {
      {"bytes=0-9", 206, "bytes 0-9/300000", all.substr(0, 10)},
      {"bytes=100-199", 206, "bytes 100-199/300000", all.substr(100, 100)},
      {"bytes=299990-", 206, "bytes 299990-299999/300000", all.substr(299990)},
      {"bytes=-5", 206, "bytes 299995-299999/300000", all.substr(299995)},
      {"bytes=299999-400000", 206, "bytes 299999-299999/300000", all.substr(299999)},
      {"bytes=-400000", 206, "bytes 0-299999/300000", all},
      // Several ranges: the whole file is a valid answer.
      {"bytes=0-1, 5-6", 200, "", all},
      {"bytes=300000-", 416, "bytes */300000", ""},
      {"bytes=400000-", 416, "bytes */300000", ""},
      {"bytes=400000-400010", 416, "bytes */300000", ""},
  };
  for (auto& c : cases) {
    auto r = rawRequest(server_->port(), "GET", "/Qenmara.bundle", {"Range: " + c.range});
    EXPECT_EQ(r.status, c.status) << c.range;
    // Indexing a header that was not sent gives an empty string, which is what the 200 row
    // expects.
    EXPECT_EQ(r.headers["content-range"], c.contentRange) << c.range;
    EXPECT_EQ(r.headers["content-length"], std::to_string(c.body.size())) << c.range;
    EXPECT_TRUE(r.body == c.body) << c.range << ": " << r.body.size() << " bytes";
  }
  // A range of an empty file cannot be met; the whole (empty) file can.
  std::ofstream(root_ / "empty.bin").flush();
  // Even offset 0 lies past the end of a file of size 0, hence 416.
  auto r = rawRequest(server_->port(), "GET", "/empty.bin", {"Range: bytes=0-"});
  EXPECT_EQ(r.status, 416);
  EXPECT_EQ(r.headers["content-range"], "bytes */0");
  r = rawRequest(server_->port(), "GET", "/empty.bin");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.headers["content-length"], "0");
}

// A client going on with a part names the file's version; once the file
// has changed it gets the whole new one, never a tail spliced onto the old.
TEST_F(ContentServerTest, ARangeOfAnotherVersionGetsTheWholeFile) {
  auto first = rawRequest(server_->port(), "GET", "/Zyrvane.bundle");
  const std::string etag = first.headers["etag"];
  ASSERT_FALSE(etag.empty());
  auto same = rawRequest(server_->port(), "GET", "/Zyrvane.bundle",
                         {"Range: bytes=4-", "If-Range: " + etag});
  EXPECT_EQ(same.status, 206);
  EXPECT_EQ(same.body, bytes(10).substr(4));
  std::ofstream(root_ / "Zyrvane.bundle", std::ios::binary) << bytes(12);
  auto changed = rawRequest(server_->port(), "GET", "/Zyrvane.bundle",
                            {"Range: bytes=4-", "If-Range: " + etag});
  EXPECT_EQ(changed.status, 200);
  EXPECT_EQ(changed.body, bytes(12));
  EXPECT_NE(changed.headers["etag"], etag);
}

// A header httplib cannot parse never reaches the handler; whatever the
// answer, it must not claim or send the file's bytes under a wrong length.
TEST_F(ContentServerTest, MalformedRangesNeverGetABogusLength) {
  for (const char* range : {"bytes=5-2", "bytes=x-y", "lines=0-5", "bytes=--3"}) {
    auto r =
        rawRequest(server_->port(), "GET", "/Qenmara.bundle", {std::string("Range: ") + range});
    // Either status is accepted, as the point is the agreement between the announced length and
    // the bytes sent.
    EXPECT_TRUE(r.status == 200 || r.status == 416) << range << ": " << r.status;
    if (r.headers.count("content-length")) {
      EXPECT_EQ(r.headers["content-length"], std::to_string(r.body.size())) << range;
    }
    if (r.status == 200) {
      EXPECT_TRUE(r.body == bytes(300000)) << range;
    }
  }
}

// Calls answerRange directly, so it can try headers that may not get through the HTTP library.
// With ten bytes, 3-99 is cut to offsets 3 to 9, a count of 7, and -3 starts at 10 - 3 = 7.
// Well-formed ranges that miss the file are Unsatisfiable, while malformed, reversed or multiple
// ones fall back to Whole. So does the 20-digit start, which does not fit in 64 bits.
TEST(RangeAnswer, ForAFileOfTenBytes) {
  using K = RangeAnswer::Kind;
  struct Case {
    const char* header;
    K kind;
    uint64_t first, count;
  } cases[] = {
      {"", K::Whole, 0, 0},
      {"bytes=0-0", K::Part, 0, 1},
      {"bytes=2-5", K::Part, 2, 4},
      {" bytes= 2 - 5 ", K::Part, 2, 4},
      {"bytes=9-", K::Part, 9, 1},
      {"bytes=3-99", K::Part, 3, 7},
      {"bytes=-3", K::Part, 7, 3},
      {"bytes=-30", K::Part, 0, 10},
      {"bytes=10-", K::Unsatisfiable, 0, 0},
      {"bytes=10-12", K::Unsatisfiable, 0, 0},
      {"bytes=-0", K::Unsatisfiable, 0, 0},
      {"bytes=5-2", K::Whole, 0, 0},
      {"bytes=0-1,3-4", K::Whole, 0, 0},
      {"bytes=a-b", K::Whole, 0, 0},
      {"bytes=-", K::Whole, 0, 0},
      {"items=0-1", K::Whole, 0, 0},
      {"bytes=99999999999999999999-", K::Whole, 0, 0},
  };
  for (auto& c : cases) {
    RangeAnswer a = answerRange(c.header, 10);
    EXPECT_EQ(a.kind, c.kind) << c.header;
    // first and count have a meaning only for Part; the zeros in the other rows are fillers and go
    // unchecked.
    if (c.kind != K::Part) continue;
    EXPECT_EQ(a.first, c.first) << c.header;
    EXPECT_EQ(a.count, c.count) << c.header;
  }
}

// An encoded slash is accepted within the root, but climbing out gets 403 whether the dots and
// separators are plain or encoded. Links that lead outside are refused too, although their own
// names lie inside. Doubled slashes and "." segments get 403 even where the file exists; a folder
// or an absent name below the root gets 404.
TEST_F(ContentServerTest, NeverServesAnythingOutsideTheRoot) {
  struct Case {
    std::string target;
    int status;
  } cases[] = {
      {"/sub/notes.txt", 200},
      {"/sub%2Fnotes.txt", 200},
      {"/../secret.txt", 403},
      {"/%2e%2e/secret.txt", 403},
      {"/sub/../../secret.txt", 403},
      {"/sub/%2e%2e/%2e%2e/secret.txt", 403},
      {"/..%2fsecret.txt", 403},
      {"/%2e%2e%5csecret.txt", 403},
      {"/leak.txt", 403},
      {"/up/secret.txt", 403},
      {"/sub//notes.txt", 403},
      {"/sub/./notes.txt", 403},
      {"/a%00b", 403},
      {"/", 403},
      {"/sub", 404},
      {"/absent.bundle", 404},
  };
  for (auto& c : cases) {
    auto r = rawRequest(server_->port(), "GET", c.target);
    EXPECT_EQ(r.status, c.status) << c.target;
    // Checked for each answer, so an error page that repeats the requested path would fail here as
    // well.
    EXPECT_EQ(r.body.find("secret"), std::string::npos) << c.target;
  }
}

// The generated list has one line per bundle, made of the name without its extension, the <url>
// marker and the server's own address for the file. The text file and the links in the root do not
// appear in it.
TEST_F(ContentServerTest, MakesTheListFromItsBundlesWhenTheFolderHasNone) {
  auto r = rawRequest(server_->port(), "GET", "/content-list.txt");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "Qenmara<url>" + server_->url("Qenmara.bundle") + "\nZyrvane<url>" +
                        server_->url("Zyrvane.bundle") + "\n");
  // The file is written while the server runs, so its own list has to take over without a restart.
  std::ofstream(root_ / "content-list.txt") << "Own<url>https://cdn.example.com/own.bundle\n";
  EXPECT_EQ(rawRequest(server_->port(), "GET", "/content-list.txt").body,
            "Own<url>https://cdn.example.com/own.bundle\n");
}

TEST_F(ContentServerTest, StopsAndStartsAgain) {
  // Kept because starting again on port 0 may yield a different port.
  int first = server_->port();
  server_->stop();
  EXPECT_FALSE(server_->running());
  // Status 0 is what rawRequest is expected to report when no reply arrives.
  EXPECT_EQ(rawRequest(first, "GET", "/Zyrvane.bundle").status, 0) << "nothing answers";
  ASSERT_TRUE(server_->start(0));
  EXPECT_EQ(rawRequest(server_->port(), "GET", "/Zyrvane.bundle").body, bytes(10));
}

TEST_F(ContentServerTest, AFloodOfTricklingConnectionsIsCutAndOthersAreServed) {
  // The fixture has already started the server, so it is stopped to put the limits in place before
  // the next start.
  server_->stop();
  server_->setClientLimits(1, 4);
  ASSERT_TRUE(server_->start(0));
  // 40 connections from one address, each sending its head a byte at a
  // time and never ending it.
  std::vector<int> flood;
  std::vector<pollfd> connecting;
  for (int i = 0; i < 40; ++i) {
    // Non-blocking, so connect returns at once and the 40 attempts run side by side.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    // Binding the source gives the flood a loopback address of its own, different from the one it
    // connects to. The source port stays 0, so the system picks one for each socket.
    from.sin_addr.s_addr = htonl(0x7f000002);  // 127.0.0.2
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<uint16_t>(server_->port()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from), 0);
    ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
    flood.push_back(fd);
    // A pending connect shows as writable once it is finished, which is what the loop below waits
    // for, up to 10 seconds per poll.
    connecting.push_back({fd, POLLOUT, 0});
  }
  // All at once: one by one, a full backlog would make each wait.
  for (auto& c : connecting)
    while (!(c.revents & (POLLOUT | POLLERR | POLLHUP)) && ::poll(&c, 1, 10000) > 0) {
    }
  // Shared between the trickling thread and the test's own thread, hence atomic.
  std::atomic<bool> served{false};
  std::atomic<int> open{40};
  std::thread trickle([&] {
    const char head[] = "GET /Qenmara.bundle HTTP/1.1\r\nX-Slow: ";
    std::vector<bool> alive(flood.size(), true);
    // 300 steps with 50 ms pauses make the 15 seconds named in the failure message; the loop ends
    // sooner once no connection is left.
    for (int step = 0; step < 300 && open > 0; ++step) {
      for (size_t i = 0; i < flood.size(); ++i) {
        if (!alive[i]) continue;
        // sizeof head counts the closing null, so sizeof head - 2 is the index of the last real
        // character, the space after "X-Slow:". The text has 38 characters, so from step 37 on a
        // space is sent each time and the header line stays unfinished.
        char c = head[std::min<size_t>(static_cast<size_t>(step), sizeof head - 2)];
        char buf[64];
        // A failed send or a recv of 0 means the server has closed the connection. A recv of -1
        // only means nothing to read yet and leaves it counted as open. MSG_NOSIGNAL turns a write
        // to a closed socket into an error instead of a signal that would end the test process.
        if (::send(flood[i], &c, 1, MSG_NOSIGNAL) != 1 ||
            ::recv(flood[i], buf, sizeof buf, MSG_DONTWAIT) == 0) {
          alive[i] = false;
          --open;
        }
      }
      if (served && open == 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  // Another client is served while the flood goes on.
  auto r = rawRequest(server_->port(), "GET", "/Zyrvane.bundle");
  served = true;
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, bytes(10));
  // Joined before open is judged and the sockets are closed, since the thread uses both.
  trickle.join();
  EXPECT_EQ(open.load(), 0) << "connections of the flood still open after 15 s";
  for (int fd : flood) ::close(fd);
}

// Every local client is 127.0.0.1: another program's idle connections,
// renewed as they are cut, must not lock the app out of its own server.
TEST_F(ContentServerTest, IdleLocalConnectionsNeverRefuseARequestWhoseHeadIsIn) {
  auto connect = [&] {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<uint16_t>(server_->port()));
    ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
    return fd;
  };
  std::vector<int> idle;
  for (int i = 0; i < 20; ++i) idle.push_back(connect());
  std::atomic<bool> over{false};
  std::thread renew([&] {
    while (!over) {
      for (int& fd : idle) {
        char c;
        if (::recv(fd, &c, 1, MSG_DONTWAIT) == 0) {
          ::close(fd);
          fd = connect();
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  for (int k = 0; k < 10; ++k) {
    auto r = rawRequest(server_->port(), "GET", "/Zyrvane.bundle");
    EXPECT_EQ(r.status, 200) << "request " << k;
    EXPECT_EQ(r.body, bytes(10)) << "request " << k;
  }
  over = true;
  renew.join();
  for (int fd : idle) ::close(fd);
}

// Each refusal must also leave a reason in err. Both later servers share one existing folder, so
// only the port that a already holds can stop b.
TEST(ContentServerStart, RefusesAMissingRootAndABusyPort) {
  std::string err;
  ContentServer missing("/nonexistent/twinform-root");
  EXPECT_FALSE(missing.start(0, "127.0.0.1", &err));
  EXPECT_NE(err.find("is not a folder"), std::string::npos) << err;
  std::string dir = test::makeTempDir();
  ContentServer a(dir), b(dir);
  ASSERT_TRUE(a.start(0));
  EXPECT_FALSE(b.start(a.port(), "127.0.0.1", &err));
  EXPECT_NE(err.find("cannot bind"), std::string::npos) << err;
  a.stop();
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tw
