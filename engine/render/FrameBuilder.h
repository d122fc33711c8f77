#pragma once
// The CPU side of drawing the scene: for every camera (lower depth first) the
// renderers its frustum holds, batched by mesh, submesh and material so that
// repeated meshes go in one instanced draw; transparent ones and particles
// back to front; the sun's shadow casters around the main camera; fog,
// ambient light and the underwater tint. Nothing here touches a device.
#include <vector>

#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderFrame.h"

namespace tw {

class Engine;
class MeshRenderer;

class FrameBuilder {
 public:
  // Shadows are cast within this distance of the main camera.
  float shadowDistance = 60;
  bool shadowsEnabled = true;

  void build(Engine& engine, RenderFrame& frame, int width, int height);

 private:
  // Each renderer's pose and box, worked out once a frame.
  struct Placed {
    const MeshRenderer* renderer;
    const Mesh* mesh;
    Mat4 model;
    Bounds bounds;
  };
  struct Item {
    const void* mesh;
    uint32_t submesh;
    const Material* material;
    float depth;
    uint32_t placed;  // into placed_
    // Flashing renderers batch apart from the others (their flash is a
    // uniform of the batch); 0 for every renderer that is not flashing.
    uint32_t flash;
  };
  struct Facing {
    float depth;
    uint32_t first;  // into particleScratch_
    uint32_t count;
    bool additive;
  };
  void addBatches(RenderFrame& f, std::vector<Item>& items, bool backToFront, Range& out);
  void addParticles(Engine& engine, RenderFrame& f, ViewPass& v, Vec3 right, Vec3 up, Vec3 forward);

  std::vector<Placed> placed_;
  std::vector<Item> items_;
  std::vector<Item> transparent_;
  std::vector<Facing> facing_;
  std::vector<ParticleVertex> particleScratch_;
};

}  // namespace tw
