#pragma once
// What one frame draws, built on the CPU from the scene (FrameBuilder) and the
// canvases (UiBuilder), then handed to a drawing device. The vectors keep
// their capacity from frame to frame, so a steady frame allocates nothing.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Matrix.h"
#include "engine/math/Vector.h"
#include "engine/render/Camera.h"

namespace tw {

class FontAtlas;
class Mesh;
class Material;
class Texture;

// One draw call: every instance of one submesh with one material.
struct DrawBatch {
  std::shared_ptr<const Mesh> mesh;
  uint32_t submesh = 0;
  const Material* material = nullptr;  // null: plain white
  uint32_t firstInstance = 0;          // into RenderFrame::instances
  uint32_t instanceCount = 0;
  bool receiveShadows = true;
  // Emission added over the material (a renderer's hit flash), alpha 0: none.
  Color flash = Color::clear();
};

struct ParticleVertex {
  Vec3 position;
  Vec2 uv;
  Color color;
};

struct UiVertex {
  Vec2 position;  // screen pixels, origin bottom left
  Vec2 uv;
  Color color;
};

// A run of UI triangles with one texture (null: untextured colour); the font
// atlas is marked by `text`.
struct UiBatch {
  std::shared_ptr<const Texture> texture;
  bool text = false;
  uint32_t firstVertex = 0;
  uint32_t vertexCount = 0;
};

struct Range {
  uint32_t first = 0;
  uint32_t count = 0;
};

// One camera's view.
struct ViewPass {
  Mat4 view;
  Mat4 projection;
  Mat4 viewProjection;
  Vec3 eye;
  Camera::ClearFlags clear = Camera::ClearFlags::Skybox;
  Color clearColor;
  // Pixels: x, y from the bottom left, width, height.
  int viewport[4] = {0, 0, 1, 1};
  bool fog = false;
  Color fogColor;
  float fogStart = 0;
  float fogEnd = 1;
  // Laid over the view when its alpha is above 0 (under water).
  Color tint = Color::clear();
  Range opaque;             // batches, front to back by first instance
  Range transparent;        // batches, back to front
  Range particlesAlpha;     // vertices, back to front
  Range particlesAdditive;  // vertices
};

struct RenderFrame {
  int width = 1;
  int height = 1;
  Color ambient;
  bool sun = false;
  Vec3 sunDirection{0, -1, 0};  // where the light goes
  Color sunColor;
  bool shadows = false;
  float shadowStrength = 0;
  Mat4 shadowViewProjection;
  Range shadowCasters;  // batches
  std::vector<Mat4> instances;
  std::vector<DrawBatch> batches;
  std::vector<ViewPass> views;
  std::vector<ParticleVertex> particles;
  std::vector<UiVertex> ui;
  std::vector<UiBatch> uiBatches;
  // The atlas the text batches sample.
  const FontAtlas* font = nullptr;

  void clear() {
    instances.clear();
    batches.clear();
    views.clear();
    particles.clear();
    ui.clear();
    uiBatches.clear();
    shadowCasters = {};
    sun = shadows = false;
  }
  // Calls the device makes for this frame (batches, particle runs, UI runs,
  // clears and tints).
  int drawCalls() const;
};

// What a frame's drawing costs on the device's side, best to cheapest:
// multisampled edges, the shadow map's size, the sky's gradient.
struct DrawQuality {
  int shadowMapSize = 2048;  // texels a side; 0: no shadows
  int msaa = 4;              // samples a pixel for the scene; 0 or 1: none
  bool sky = true;
  constexpr bool operator==(const DrawQuality&) const = default;
};

// A drawing device: OpenGL in the app, none in headless runs.
class RenderDevice {
 public:
  virtual ~RenderDevice() = default;
  virtual const char* name() const = 0;
  virtual void draw(const RenderFrame& frame) = 0;
  // What the last frame drew, RGBA rows from the top; false when the device
  // keeps no pixels.
  virtual bool readPixels(int width, int height, std::vector<uint8_t>& rgba) = 0;
  // Readies what later frames may need that the frames so far did not (the
  // app calls it once its first frame is shown), so that the first frame of
  // a scene does not wait for it.
  virtual void prepare() {}
  // What the drawing may give up for speed; takes effect from the next frame.
  virtual void setQuality(const DrawQuality&) {}
  // The drawing driver's own name (OpenGL's GL_RENDERER), or the device's.
  virtual std::string renderer() const { return name(); }
};

// Draws nothing; for headless runs and the CPU side of benchmarks.
std::unique_ptr<RenderDevice> makeNullRenderDevice();

struct GlDeviceOptions {
  int shadowMapSize = 2048;  // texels a side; 0: no shadows
  int msaa = 4;              // samples a pixel for the scene (not the interface); 0 or 1: none
  bool sky = true;           // a skybox camera's gradient sky (else its plain colour)
  // Where linked programs are kept between runs (ProgramBinaryCache); empty:
  // built at every start.
  std::string programCacheFolder;
  // A call the context refuses is logged as an error, found after the first
  // frame and every 600th, or after every frame with this (slower: tests,
  // driver trouble).
  bool checkEveryFrame = false;
};
// OpenGL 3.3 core or OpenGL ES 3.0 on the context current on this thread;
// null with the reason in `err` when the context lacks what it needs.
std::unique_ptr<RenderDevice> makeGlRenderDevice(std::string& err,
                                                 const GlDeviceOptions& options = {});

}  // namespace tw
