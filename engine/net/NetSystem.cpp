/*
 * Polls each attached, unfinished web request at the start of a frame, through raw pointers it
 * does not own.
 */
#include "engine/net/NetSystem.h"

#include <algorithm>

#include "engine/net/WebRequest.h"
#include "engine/platform/Platform.h"

namespace tw {

NetSystem::NetSystem(Engine& engine) : engine_(engine) {
  requests_.reserve(16);
}

NetSystem::~NetSystem() {
  // Requests that outlive the system are left without a pointer to it.
  for (WebRequest* r : requests_) r->system_ = nullptr;
}

uint32_t NetSystem::attach(WebRequest* request) {
  requests_.push_back(request);
  // detach() does not lower the counter, so a later request gets a new number.
  return started_++;
}

void NetSystem::detach(WebRequest* request) {
  std::erase(requests_, request);
}

void NetSystem::onFrameBegin() {
  int reachable = -1;  // asked at most once a frame, and only when needed
  for (WebRequest* r : requests_) {
    if (r->isDone()) continue;
    if (r->needsNetwork()) {
      if (reachable < 0) reachable = engine_.platform().isNetworkReachable() ? 1 : 0;
      r->setNetworkReachable(reachable == 1);
    }
    r->poll();
  }
}

}  // namespace tw
