// Downloads against a real content server and hand-written misbehaving
// servers on loopback.
#include "engine/net/WebRequest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "apps/content-server/ContentServer.h"
#include "engine/core/AppSettings.h"
#include "engine/net/HttpTestTools.h"
#include "engine/net/NetFixture.h"

namespace tw {
namespace {
namespace fs = std::filesystem;
using test::Gate;
using test::RawServer;

// Downloads from a real content server and from raw servers that cut off, stall, trickle or
// redirect, and checks the bytes, error and files each request ends with. Transfers run on a
// worker, and what it has done shows to the test when a frame starts, so most tests step frames
// through pumpUntil. A Gate holds a raw server mid-answer. It is declared before the server, whose
// thread uses it, and must be opened before the server is destroyed, or the destructor's join
// waits for the gate's time limit.
std::string pattern(size_t n, unsigned seed = 7) {
  std::string s(n, '\0');
  // Unsigned arithmetic wraps at 32 bits, so a seed gives the same bytes on each call and a test
  // can compute the expected body afresh. Different seeds for two halves make a repeated or
  // swapped half visible.
  uint32_t x = seed * 2654435761u + 1;
  for (auto& c : s) {
    x = x * 1664525u + 1013904223u;
    // The high byte is used because the low bits of this kind of generator repeat after short
    // periods.
    c = static_cast<char>(x >> 24);
  }
  return s;
}

// A file that cannot be opened reads as an empty string.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> folderNames(const fs::path& dir) {
  std::vector<std::string> out;
  for (auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  // Directory order is unspecified, so the names are sorted before they are compared with a fixed
  // list.
  std::sort(out.begin(), out.end());
  return out;
}

// The length is only a promise, independent of what is sent after it. Several tests promise more
// than they deliver.
std::string head(size_t length) {
  return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
         std::to_string(length) + "\r\nConnection: close\r\n\r\n";
}

class WebRequestTest : public test::NetFixture {
 protected:
  WebRequestTest() {
    root_ =
        writeContent({{"served/small.bin", pattern(1000)}, {"served/big.bin", pattern(3 << 20)}});
    served_ = fs::path(root_) / "served";
    server_ = std::make_unique<ContentServer>(served_);
    // A fatal assertion cannot be used in a constructor, so a failed start is recorded and the
    // test goes on.
    EXPECT_TRUE(server_->start(0));
  }
  // Returns the request once it is done, so callers read its final state. A request that never
  // finishes is recorded as a failure and still returned.
  std::unique_ptr<WebRequest> fetch(const std::string& url, WebRequestOptions o = {}) {
    auto r = std::make_unique<WebRequest>(url, std::move(o));
    EXPECT_TRUE(pumpUntil([&] { return r->isDone(); })) << url;
    return r;
  }
  // The fatal assertion ends only this helper, not the test that calls it.
  void setting(const std::string& kv) { ASSERT_TRUE(engine_->settings().applyOverride(kv)); }

  std::string root_;
  fs::path served_;
  std::unique_ptr<ContentServer> server_;
};

TEST_F(WebRequestTest, DownloadsTheServedBytesWithProgressBelowOneUntilDone) {
  WebRequest req(server_->url("big.bin"));
  float last = 0;
  bool monotone = true, belowOne = true;
  ASSERT_TRUE(pumpUntil([&] {
    // Progress is sampled only while the request is running: 1 is reserved for a finished
    // download, so a bar at full means the bytes are there.
    if (!req.isDone()) {
      monotone = monotone && req.progress() >= last;
      belowOne = belowOne && req.progress() < 1.0f;
      last = req.progress();
    }
    return req.isDone();
  }));
  EXPECT_TRUE(monotone);
  EXPECT_TRUE(belowOne);
  EXPECT_EQ(req.error(), "");
  EXPECT_EQ(req.status(), 200);
  EXPECT_EQ(req.progress(), 1.0f);
  EXPECT_EQ(req.bytesExpected(), 3 << 20);
  EXPECT_EQ(req.bytesReceived(), 3u << 20);
  EXPECT_TRUE(req.bytes() == pattern(3 << 20));
}

TEST_F(WebRequestTest, StateSeenByTheGameChangesOnlyAtFrameStart) {
  WebRequest req(server_->url("small.bin"));
  // However fast the worker is, nothing shows before the next frame.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(req.isDone());
  EXPECT_EQ(req.bytesReceived(), 0u);
  ASSERT_TRUE(pumpUntil([&] { return req.isDone(); }));
  EXPECT_EQ(req.bytes(), pattern(1000));
}

TEST_F(WebRequestTest, HttpErrorsFailWithTheStatusAndNoBytes) {
  // "%2f" decodes to a slash, so the second path leaves the served folder and comes back into it.
  // The file exists, yet the answer must be 403 and not its bytes.
  struct Case {
    std::string path;
    int status;
  } cases[] = {{"missing.bin", 404}, {"..%2fserved%2fsmall.bin", 403}};
  for (auto& c : cases) {
    auto r = fetch(server_->url(c.path));
    EXPECT_NE(r->error().find("HTTP status " + std::to_string(c.status)), std::string::npos)
        << r->error();
    EXPECT_NE(r->error().find(server_->url(c.path)), std::string::npos) << "names the address";
    EXPECT_EQ(r->bytes(), "");
  }
}

TEST_F(WebRequestTest, ServerDroppingTheConnectionMidBodyIsAnError) {
  RawServer bad([](int fd) {
    test::readRequestHead(fd);
    // 100000 bytes are promised and 5000 sent; the server closes the connection when the handler
    // returns. The part that arrived must not be offered as a result.
    test::sendAll(fd, head(100000) + pattern(5000));
  });
  auto r = fetch(bad.url());
  EXPECT_NE(r->error(), "");
  EXPECT_EQ(r->bytes(), "");
}

TEST_F(WebRequestTest, StallBeyondTheStallTimeoutFails) {
  setting("net.stallTimeoutSeconds=0.3");
  Gate release;
  RawServer stalling([&](int fd) {
    test::readRequestHead(fd);
    test::sendAll(fd, head(10000) + pattern(100));
    release.wait();
  });
  auto r = fetch(stalling.url());
  // Opened only after the request has ended, so it was the timeout and not the server that ended
  // it.
  release.open();
  EXPECT_NE(r->error().find("no data arrived for 0.3 s"), std::string::npos) << r->error();
  EXPECT_EQ(r->bytes(), "");
}

TEST_F(WebRequestTest, SizeCapStopsResponsesWithAndWithoutALength) {
  setting("net.maxBytes=2000");
  RawServer chunked([](int fd) {
    test::readRequestHead(fd);
    std::string out = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    // Each chunk is 0x1f4 = 500 bytes, 5000 in all, with no length announced. The cap of 2000 can
    // therefore only be noticed by counting, during the fifth chunk.
    for (int i = 0; i < 10; ++i) out += "1f4\r\n" + pattern(500, static_cast<unsigned>(i)) + "\r\n";
    test::sendAll(fd, out + "0\r\n\r\n");
  });
  for (const std::string& url : {server_->url("big.bin"), chunked.url()}) {
    auto r = fetch(url);
    EXPECT_NE(r->error().find("larger than the limit of 2000 bytes"), std::string::npos)
        << url << ": " << r->error();
    EXPECT_EQ(r->bytes(), "");
  }
  // At the limit exactly is fine.
  setting("net.maxBytes=1000");
  EXPECT_EQ(fetch(server_->url("small.bin"))->error(), "");
}

TEST_F(WebRequestTest, ASizeCapOutOfRangeKeepsTheDefaultCap) {
  // A server that promises more than the default cap of 256 MiB.
  RawServer huge([](int fd) {
    test::readRequestHead(fd);
    // 300 MiB is 314572800 bytes, above the default cap of 268435456. Only 1000 bytes follow, so a
    // request that ignored the announced length would fail with a different message.
    test::sendAll(fd, head(size_t{300} << 20) + pattern(1000));
  });
  // Zero is out of range too: it does not mean "no limit".
  for (const char* value : {"-1", "1e300", "0"}) {
    setting(std::string("net.maxBytes=") + value);
    auto r = fetch(huge.url());
    EXPECT_NE(r->error().find("larger than the limit of 268435456 bytes"), std::string::npos)
        << value << ": " << r->error();
  }
}

TEST_F(WebRequestTest, APeerThatTricklesFailsByTheLowSpeedLimitOrTheTransferDeadline) {
  // Both cases run on the same engine, so settings from the first still hold in the second. That
  // is why the second sets the low speed limit to 0: with it off, the transfer deadline is what
  // ends the request.
  struct Case {
    std::vector<std::string> settings;
    const char* error;
  } cases[] = {
      {{"net.lowSpeedBytesPerSecond=1000", "net.lowSpeedSeconds=0.5"},
       "slower than 1000 bytes a second over 0.5 s"},
      {{"net.lowSpeedBytesPerSecond=0", "net.transferTimeoutSeconds=0.5"},
       "not finished within 0.5 s"},
  };
  for (auto& c : cases) {
    for (auto& kv : c.settings) setting(kv);
    Gate release;
    // Promises a million bytes and sends one every 50 ms: never silent for
    // long enough to stall.
    RawServer trickle([&](int fd) {
      test::readRequestHead(fd);
      test::sendAll(fd, head(1000000));
      // A wait of zero seconds only polls the gate. The loop is bounded at 400 × 50 ms = 20 s, and
      // at 20 bytes a second the peer stays far below the limit of 1000.
      for (int i = 0; i < 400 && !release.wait(std::chrono::seconds(0)); ++i) {
        // Sending fails once the client has hung up, which ends the handler early.
        if (!test::sendAll(fd, "x")) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    });
    auto r = fetch(trickle.url());
    release.open();
    EXPECT_NE(r->error().find(c.error), std::string::npos) << r->error();
  }
}

TEST_F(WebRequestTest, UnreachableNetworkFailsANewRequestAtOnceButNotAFileOne) {
  engine_->platform().setNetworkOverride(false);
  WebRequest net(server_->url("small.bin"));
  // No frame has been stepped: the refusal is visible as soon as the request is constructed.
  EXPECT_TRUE(net.isDone());
  EXPECT_NE(net.error().find("the network is unreachable"), std::string::npos) << net.error();
  auto file = fetch("file://" + (served_ / "small.bin").string());
  EXPECT_EQ(file->error(), "");
  EXPECT_EQ(file->bytes(), pattern(1000));
}

// The first half arrives, the network goes away, the rest is held back
// until it returns, then the download completes.
TEST_F(WebRequestTest, NetworkOffDuringADownloadHoldsItUntilTheNetworkReturns) {
  const size_t half = 32 * 1024;
  Gate second;
  RawServer server([&](int fd) {
    test::readRequestHead(fd);
    test::sendAll(fd, head(2 * half) + pattern(half));
    second.wait();
    test::sendAll(fd, pattern(half, 99));
  });
  WebRequest req(server.url());
  ASSERT_TRUE(pumpUntil([&] { return req.bytesReceived() == half; }));
  engine_->platform().setNetworkOverride(false);
  // The pause must be seen before the second half is released; otherwise the worker could still
  // take it in and the count below would change.
  ASSERT_TRUE(pumpUntil([&] { return req.isPaused(); }));
  second.open();
  // For 200 ms the server is free to send the rest while frames go on. The count must stay at the
  // first half.
  for (int i = 0; i < 5; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    frames(1);
  }
  EXPECT_EQ(req.bytesReceived(), half);
  EXPECT_FALSE(req.isDone());
  engine_->platform().setNetworkOverride(true);
  ASSERT_TRUE(pumpUntil([&] { return req.isDone(); }));
  EXPECT_EQ(req.error(), "");
  EXPECT_TRUE(req.bytes() == pattern(half) + pattern(half, 99));
}

TEST_F(WebRequestTest, NetworkOffLongerThanTheStallTimeoutFails) {
  setting("net.stallTimeoutSeconds=0.3");
  Gate release;
  RawServer server([&](int fd) {
    test::readRequestHead(fd);
    test::sendAll(fd, head(20000) + pattern(100));
    release.wait();
  });
  WebRequest req(server.url());
  ASSERT_TRUE(pumpUntil([&] { return req.bytesReceived() == 100; }));
  engine_->platform().setNetworkOverride(false);
  // Time offline counts towards the stall timeout, so the request ends although the network never
  // returns. The message names the network as the cause rather than a silent server.
  ASSERT_TRUE(pumpUntil([&] { return req.isDone(); }));
  release.open();
  EXPECT_NE(req.error().find("while the network was unreachable"), std::string::npos)
      << req.error();
}

TEST_F(WebRequestTest, FileAddresses) {
  struct Case {
    std::string name;
    bool ok;
  } cases[] = {{"small.bin", true}, {"nothing-here.bin", false}};
  for (auto& c : cases) {
    auto r = fetch("file://" + (served_ / c.name).string());
    EXPECT_EQ(r->error().empty(), c.ok) << c.name << ": " << r->error();
    EXPECT_EQ(r->bytes(), c.ok ? pattern(1000) : "");
  }
}

TEST_F(WebRequestTest, StreamingToAFileRenamesItIntoPlaceOnlyWhenComplete) {
  fs::path cache = fs::path(root_) / "cache";
  fs::create_directories(cache);
  Gate rest;
  RawServer server([&](int fd) {
    test::readRequestHead(fd);
    test::sendAll(fd, head(2000) + pattern(1000));
    rest.wait();
    test::sendAll(fd, pattern(1000, 3));
  });
  WebRequestOptions o;
  o.saveTo = cache / "game.bundle";
  WebRequest req(server.url(), o);
  ASSERT_TRUE(pumpUntil([&] { return req.bytesReceived() == 1000; }));
  EXPECT_FALSE(fs::exists(o.saveTo)) << "a half-written file must not count as cached";
  rest.open();
  ASSERT_TRUE(pumpUntil([&] { return req.isDone(); }));
  EXPECT_EQ(req.error(), "");
  EXPECT_EQ(readFile(o.saveTo), pattern(1000) + pattern(1000, 3));
  // With a target file the body goes to disk only, and bytes() stays empty even on success.
  EXPECT_EQ(req.bytes(), "");
  // The finished file is alone in the folder, so no temporary file was left beside it.
  EXPECT_EQ(folderNames(cache), std::vector<std::string>{"game.bundle"});
}

// A transfer cut short (its server killed mid-way) keeps what arrived; the
// next request asks for the rest only and appends it, or takes the whole
// file when the server answers with that.
struct ResumeAnswer {
  const char* name;
  std::string answer;  // to the range request
  std::string error;   // part of it; empty: the file is whole
  bool retryable;
};

TEST_F(WebRequestTest, ABrokenOffTransferGoesOnFromWhatArrived) {
  const std::string whole = pattern(2000);
  const ResumeAnswer answers[] = {
      {"the rest",
       "HTTP/1.1 206 Partial Content\r\nContent-Length: 1300\r\nContent-Range: bytes 700-1999/2000"
       "\r\nConnection: close\r\n\r\n" +
           whole.substr(700),
       "", false},
      {"the whole file", head(2000) + whole, "", false},
      {"another range",
       "HTTP/1.1 206 Partial Content\r\nContent-Length: 1000\r\nContent-Range: bytes 1000-1999/2000"
       "\r\nConnection: close\r\n\r\n" +
           whole.substr(1000),
       "another byte than the 700 asked for", true},
      {"no such range", "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Length: 0\r\n\r\n",
       "HTTP status 416", true},
  };
  for (const ResumeAnswer& a : answers) {
    SCOPED_TRACE(a.name);
    fs::path cache = fs::path(root_) / "cache" / a.name;
    fs::create_directories(cache);
    int served = 0;
    std::string secondHead;
    RawServer server([&](int fd) {
      std::string h = test::readRequestHead(fd);
      if (served++ == 0) {
        test::sendAll(fd,
                      "HTTP/1.1 200 OK\r\nContent-Length: 2000\r\nETag: \"v1\"\r\n"
                      "Connection: close\r\n\r\n" +
                          whole.substr(0, 700));
      } else {
        secondHead = h;
        test::sendAll(fd, a.answer);
      }
    });
    WebRequestOptions o;
    o.saveTo = cache / "game.bundle";
    o.keepPartial = true;
    auto first = fetch(server.url(), o);
    EXPECT_NE(first->error().find("Transferred a partial file"), std::string::npos)
        << first->error();
    EXPECT_TRUE(first->retryable());
    std::shared_ptr<PartialDownload> partial = first->takePartial();
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->bytes(), 700u);
    EXPECT_EQ(partial->validator(), "\"v1\"");
    EXPECT_FALSE(fs::exists(o.saveTo));

    o.resumeFrom = std::move(partial);
    auto second = fetch(server.url(), o);
    EXPECT_NE(secondHead.find("Range: bytes=700-\r\n"), std::string::npos) << secondHead;
    EXPECT_NE(secondHead.find("If-Range: \"v1\"\r\n"), std::string::npos) << secondHead;
    if (a.error.empty()) {
      EXPECT_EQ(second->error(), "");
      EXPECT_EQ(readFile(o.saveTo), whole);
      EXPECT_EQ(folderNames(cache), std::vector<std::string>{"game.bundle"});
    } else {
      EXPECT_NE(second->error().find(a.error), std::string::npos) << second->error();
      EXPECT_EQ(second->retryable(), a.retryable);
      EXPECT_FALSE(second->takePartial()) << "what it kept is no start of the server's file";
      EXPECT_TRUE(folderNames(cache).empty());
    }
    first.reset();
    second.reset();
    EXPECT_TRUE(a.error.empty() || folderNames(cache).empty());
  }
}

// Which failures are worth another try later, and which stay as they are.
TEST_F(WebRequestTest, OnlyFailuresThatMayPassAreRetryable) {
  int closedPort = 0;
  {
    RawServer gone([](int) {});
    closedPort = gone.port();
  }
  RawServer busy([](int fd) {
    test::readRequestHead(fd);
    test::sendAll(fd, "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n\r\n");
  });
  WebRequestOptions small;
  small.maxBytes = 10;
  struct Case {
    std::string url;
    WebRequestOptions options;
    bool retryable;
  } cases[] = {
      {"http://127.0.0.1:" + std::to_string(closedPort) + "/x", {}, true},
      {busy.url(), {}, true},
      {server_->url("missing.bin"), {}, false},
      {server_->url("big.bin"), small, false},
      {"ftp://127.0.0.1/x", {}, false},
  };
  for (auto& c : cases) {
    auto r = fetch(c.url, c.options);
    EXPECT_NE(r->error(), "") << c.url;
    EXPECT_EQ(r->retryable(), c.retryable) << c.url << ": " << r->error();
  }
}

// The file shows in the frame the game sees the download end, however long
// before that the transfer finished; a request dropped before anyone saw it
// end leaves nothing behind.
TEST_F(WebRequestTest, AStreamedFileShowsWhenTheRequestReadsAsDone) {
  fs::path cache = fs::path(root_) / "cache";
  fs::create_directories(cache);
  RawServer server([&](int fd) {
    test::readRequestHead(fd);
    test::sendAll(fd, head(1000) + pattern(1000));
  });
  // Until the worker has written the whole body and let the connection go.
  auto transferred = [&] {
    // Polls for at most 1000 × 10 ms = 10 s without stepping a frame, so the request cannot be
    // seen to end in here. Any file of 1000 bytes counts, whatever its name, because the target
    // does not exist yet.
    for (int i = 0; i < 1000; ++i) {
      // With an error code, a file that vanishes between being listed and being measured does not
      // throw.
      std::error_code ec;
      for (const auto& e : fs::directory_iterator(cache, ec))
        if (e.file_size(ec) == 1000) {
          std::this_thread::sleep_for(std::chrono::milliseconds(200));
          return true;
        }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  };
  WebRequestOptions o;
  o.saveTo = cache / "game.bundle";
  {
    WebRequest req(server.url(), o);
    ASSERT_TRUE(transferred());
    EXPECT_FALSE(req.isDone());
    EXPECT_FALSE(fs::exists(o.saveTo)) << "the game has not seen it end";
    frames(1);
    EXPECT_TRUE(req.isDone());
    EXPECT_EQ(readFile(o.saveTo), pattern(1000));
  }
  // Without this, the next wait would find the first request's file at once and prove nothing
  // about the second transfer.
  fs::remove(o.saveTo);
  {
    WebRequest dropped(server.url(), o);
    ASSERT_TRUE(transferred());
  }
  // The whole body was on disk, but no frame showed the request as done, so both the target and
  // the temporary file must be absent.
  EXPECT_EQ(folderNames(cache), std::vector<std::string>{});
}

TEST_F(WebRequestTest, FailedStreamingLeavesNothingAndKeepsAnEarlierFile) {
  fs::path cache = fs::path(root_) / "cache";
  fs::create_directories(cache);
  // The temporary stream closes at the end of this statement, so the text is on disk before any
  // request starts.
  std::ofstream(cache / "old.bundle") << "earlier";
  RawServer dropping([](int fd) {
    test::readRequestHead(fd);
    test::sendAll(fd, head(100000) + pattern(3000));
  });
  // One failure comes mid-body with an earlier file at the target, the other is a 404 for a name
  // not yet in the folder.
  struct Case {
    std::string url;
    std::string target;
  } cases[] = {{dropping.url(), "old.bundle"}, {server_->url("missing.bin"), "new.bundle"}};
  for (auto& c : cases) {
    WebRequestOptions o;
    o.saveTo = cache / c.target;
    auto r = fetch(c.url, o);
    EXPECT_NE(r->error(), "") << c.url;
  }
  EXPECT_EQ(folderNames(cache), std::vector<std::string>{"old.bundle"});
  EXPECT_EQ(readFile(cache / "old.bundle"), "earlier");
}

TEST_F(WebRequestTest, RedirectsAreFollowedOnTheWebButNeverIntoLocalFiles) {
  // The address is captured by value because the returned handler outlives this call.
  auto redirectTo = [](std::string where) {
    return [where](int fd) {
      test::readRequestHead(fd);
      test::sendAll(fd, "HTTP/1.1 302 Found\r\nLocation: " + where +
                            "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    };
  };
  RawServer toWeb(redirectTo(server_->url("small.bin")));
  // The target is a file that a direct file address can fetch, so a failure here comes from the
  // redirect and not from the file.
  RawServer toFile(redirectTo("file://" + (served_ / "small.bin").string()));
  auto web = fetch(toWeb.url());
  EXPECT_EQ(web->error(), "");
  EXPECT_EQ(web->bytes(), pattern(1000));
  auto file = fetch(toFile.url());
  EXPECT_NE(file->error(), "");
  EXPECT_EQ(file->bytes(), "");
}

TEST_F(WebRequestTest, AbortAndDestructionCancelARunningTransfer) {
  Gate release;
  RawServer stalling([&](int fd) {
    test::readRequestHead(fd);
    test::sendAll(fd, head(10000) + pattern(100));
    release.wait();
  });
  WebRequest req(stalling.url());
  ASSERT_TRUE(pumpUntil([&] { return req.bytesReceived() == 100; }));
  req.abort();
  // Abort takes effect at once, without a frame, and drops the 100 bytes already received.
  EXPECT_TRUE(req.isDone());
  EXPECT_NE(req.error().find("abandoned"), std::string::npos);
  EXPECT_EQ(req.bytes(), "");
  {
    // The server handles one connection at a time and is still held by the first, so this request
    // gets no answer at all. Destroying it must not depend on one.
    auto dropped = std::make_unique<WebRequest>(stalling.url());
    frames(2);
  }  // destroyed while the server holds the answer
  release.open();
  // Frames after the release give late news from the cancelled transfers a chance to arrive when
  // one request no longer exists.
  frames(2);
}

TEST_F(WebRequestTest, OnlyWebAndFileAddressesAreFetched) {
  for (const char* url : {"ftp://127.0.0.1/x", "gopher://x", "no-scheme", ""}) {
    WebRequest r(url);
    // Refused in the constructor: the loop steps no frame and needs no server.
    EXPECT_TRUE(r.isDone()) << url;
    EXPECT_NE(r.error().find("only http, https and file addresses"), std::string::npos) << url;
  }
}

// The headless runner's wait: it returns once a request has news, and
// reports a request that made no step before the deadline.
TEST_F(WebRequestTest, BackgroundWaitReturnsOnNewDataOnly) {
  Gate more;
  RawServer server([&](int fd) {
    test::readRequestHead(fd);
    test::sendAll(fd, head(200) + pattern(100));
    more.wait();
    test::sendAll(fd, pattern(100, 5));
  });
  WebRequest req(server.url());
  ASSERT_TRUE(pumpUntil([&] { return req.bytesReceived() == 100; }));
  auto soon = [] { return std::chrono::steady_clock::now() + std::chrono::milliseconds(150); };
  // The first 100 bytes have already been taken in and the server is held, so nothing is new and
  // the wait runs to its deadline of 150 ms.
  EXPECT_FALSE(BackgroundWork::instance().waitForSteps(soon()));
  more.open();
  // The limit of 10 s is only a bound: the wait returns as soon as the second half brings news.
  EXPECT_TRUE(BackgroundWork::instance().waitForSteps(std::chrono::steady_clock::now() +
                                                      std::chrono::seconds(10)));
  ASSERT_TRUE(pumpUntil([&] { return req.isDone(); }));
  EXPECT_EQ(req.error(), "");
}

TEST(WebRequestWithoutEngine, PollTakesInTheWorkersNews) {
  std::string dir = test::makeTempDir();
  std::ofstream(fs::path(dir) / "a.txt") << "hello";
  WebRequest r("file://" + dir + "/a.txt");
  // There is no engine here and so no frame to bring in the worker's results. The wait has to take
  // them in itself, or the request would never read as done.
  ASSERT_TRUE(r.waitUntilFinished(std::chrono::steady_clock::now() + std::chrono::seconds(10)));
  EXPECT_TRUE(r.isDone());
  EXPECT_EQ(r.bytes(), "hello");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tw
