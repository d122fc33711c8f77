// The content server in the browser: the page has no sockets, and the
// address that served it serves the bundles too, from its content/ folder
// (tools/web/serve.py, or any web server), so "starting" it names that
// folder's address. The app's placeholder addresses point there as they
// point at the in-process server on the desktop.
#include <emscripten/emscripten.h>

#include <cstdlib>

#include "apps/content-server/ContentServer.h"

namespace httplib {
class Server {};
}  // namespace httplib

namespace tw {

class ConnectionGuard {};

namespace {
namespace fs = std::filesystem;

// The page's content folder as an absolute address, without a trailing
// slash; under Node (the tests) the loopback origin.
std::string pageContentAddress() {
  char* text = reinterpret_cast<char*>(EM_ASM_INT({
    var where = "http://127.0.0.1/content";
    if (typeof location != "undefined" && location.href)
      where = new URL("content", location.href).href;
    return allocateUTF8(where);
  }));
  std::string address = text ? text : "";
  std::free(text);
  while (!address.empty() && address.back() == '/') address.pop_back();
  return address;
}
}  // namespace

ContentServer::ContentServer(fs::path root, std::string listName)
    : root_(std::move(root)), listName_(std::move(listName)) {}

ContentServer::~ContentServer() = default;

void ContentServer::setClientLimits(double headerSeconds, int connectionsPerClient) {
  headerSeconds_ = headerSeconds;
  connectionsPerClient_ = connectionsPerClient;
}

bool ContentServer::start(int, const std::string&, std::string* err) {
  if (running_) {
    if (err) *err = "the content server is already running";
    return false;
  }
  host_ = pageContentAddress();
  running_ = true;
  return true;
}

void ContentServer::stop() {
  running_ = false;
}

std::string ContentServer::baseUrl() const {
  return host_;
}

std::string ContentServer::url(std::string_view path) const {
  return baseUrl() + "/" + std::string(path);
}

// The list the page's server makes (it knows its files; the page does not).
std::string ContentServer::makeList() const {
  return {};
}

}  // namespace tw
