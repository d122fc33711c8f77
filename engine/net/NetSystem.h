#pragma once
// Brings the engine's web requests up to date at the start of each frame and
// holds them while the platform reports the network unreachable.
#include <vector>

#include "engine/runtime/Engine.h"

namespace tw {

class WebRequest;

class NetSystem : public EngineSystem {
 public:
  explicit NetSystem(Engine& engine);
  ~NetSystem() override;
  void onFrameBegin() override;
  // Requests alive in this engine (done or not).
  size_t requestCount() const { return requests_.size(); }

 private:
  friend class WebRequest;
  // The request's number among those made in this engine.
  uint32_t attach(WebRequest* request);
  void detach(WebRequest* request);

  Engine& engine_;
  std::vector<WebRequest*> requests_;
  uint32_t started_ = 0;  // requests made in this engine
};

}  // namespace tw
