// The OpenGL drawing device (GlHeaders.h: libepoxy, or Android's ES headers), for OpenGL 3.3 core
// and OpenGL ES 3.0 alike: meshes instanced with a model matrix per instance, one directional light
// with a shadow map, ambient light, distance fog, particles as camera-facing quads, the interface
// in screen pixels over everything. It keeps to the calls and formats both APIs share (no
// glDrawBuffer, no polygon modes, no border clamping, depth textures of unsigned ints).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "engine/core/Log.h"
#include "engine/render/FontAtlas.h"
#include "engine/render/GlHeaders.h"
#include "engine/render/GlShaders.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/ProgramBinaryCache.h"
#include "engine/render/RenderFrame.h"

namespace tw {
namespace {

// The body is compiled after the API's header (version and precisions).
GLuint compile(gl::Api api, GLenum type, const char* body, std::string& err) {
  // Returns 0 on failure with the driver's log appended to err, so the caller has no shader to
  // delete. The header goes first in the list because GLSL wants its version line ahead of
  // everything else.
  GLuint s = glCreateShader(type);
  const char* parts[2] = {gl::shaderHeader(api), body};
  glShaderSource(s, 2, parts, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048];
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    err += log;
    glDeleteShader(s);
    return 0;
  }
  return s;
}

// `retrievable`: the driver is asked to keep the linked binary for the cache.
GLuint program(gl::Api api, const char* vs, const char* fs, bool retrievable, std::string& err) {
  // Both stages are compiled before either is checked, so when both are broken err carries both
  // logs and one run shows all there is to mend. A stage that did compile is deleted before
  // returning 0.
  GLuint v = compile(api, GL_VERTEX_SHADER, vs, err), f = compile(api, GL_FRAGMENT_SHADER, fs, err);
  if (!v || !f) {
    if (v) glDeleteShader(v);
    if (f) glDeleteShader(f);
    return 0;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, v);
  glAttachShader(p, f);
  // The hint counts only for links made after it, so it has to come before glLinkProgram.
  if (retrievable) glProgramParameteri(p, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
  glLinkProgram(p);
  // Deleting here only marks the shaders: OpenGL keeps them while they are attached and frees them
  // along with the program, so no later cleanup is needed on either path.
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048];
    glGetProgramInfoLog(p, sizeof log, nullptr, log);
    err += log;
    glDeleteProgram(p);
    return 0;
  }
  return p;
}

// A full 4 × 4 inverse (projections are not affine); identity when singular.
Mat4 inverse(const Mat4& a) {
  // The cofactors are written out already transposed, so inv divided by the determinant is the
  // inverse. Row or column storage makes no difference, since the inverse of a transpose is the
  // transpose of the inverse.
  const float* m = a.m;
  float inv[16];
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] -
           m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] -
            m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] -
           m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
           m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
           m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
           m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
            m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
            m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
  // Expansion along the first four elements, reusing the cofactors already worked out: inv[0],
  // inv[4], inv[8] and inv[12] are the ones that belong to m[0] to m[3].
  float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  Mat4 r;
  // Dividing by a determinant this small would fill the result with infinities or NaNs. The limit
  // is absolute, not relative to the size of the matrix's elements.
  if (std::fabs(det) < 1e-30f) return r;
  for (int i = 0; i < 16; ++i) r.m[i] = inv[i] / det;
  return r;
}

// Uniform locations of the mesh program, looked up once when it is built because they are set for
// every view and every batch. use() fills the struct by position, so the order of the fields must
// match the list there.
struct Uniforms {
  GLint viewProj, shadowVP, texScale, color, emission, unlit, hasTex, tex, sun, sunDir, sunColor,
      ambient, shadows, shadowStrength, shadowMap, eye, fog, fogColor, fogRange;
};

// The programs, by what they draw. The interface's is built at the start
// (every screen has an interface); the others when first drawn with or when
// prepare() is called, whichever comes first.
enum Prog { kUiProg, kMeshProg, kDepthProg, kParticleProg, kSkyProg, kProgCount };
// The shader members point at the text pointers rather than holding the text, so use()
// dereferences them when it builds a program.
struct ProgramText {
  const char* name;  // its cache file's name
  const char* const* vs;
  const char* const* fs;
};
// Indexed by Prog: the rows must stay in the order of that enum, or a program would be built from
// another one's shaders.
const ProgramText kProgramTexts[kProgCount] = {{"ui", &gl::kUiVs, &gl::kUiFs},
                                               {"mesh", &gl::kMeshVs, &gl::kMeshFs},
                                               {"depth", &gl::kDepthVs, &gl::kDepthFs},
                                               {"particle", &gl::kParticleVs, &gl::kParticleFs},
                                               {"sky", &gl::kSkyVs, &gl::kSkyFs}};

// glGetString may return null, on an error for instance, and a std::string must not be built from
// null.
std::string glString(GLenum what) {
  const GLubyte* s = glGetString(what);
  return s ? reinterpret_cast<const char*>(s) : "";
}

// Asks for the names one by one, as a core profile no longer offers the single string with all
// extensions. Comparing through string_view compares the characters, not the pointers.
bool hasExtension(std::string_view name) {
  GLint n = 0;
  glGetIntegerv(GL_NUM_EXTENSIONS, &n);
  for (GLint i = 0; i < n; ++i) {
    const GLubyte* e = glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i));
    if (e && name == reinterpret_cast<const char*>(e)) return true;
  }
  return false;
}

class GlRenderDevice : public RenderDevice {
 public:
  explicit GlRenderDevice(const GlDeviceOptions& o)
      : cache_(o.programCacheFolder, glString(GL_VENDOR) + " | " + glString(GL_RENDERER) + " | " +
                                         glString(GL_VERSION) + " | " +
                                         glString(GL_SHADING_LANGUAGE_VERSION)),
        shadowSize_(std::max(0, o.shadowMapSize)),
        samples_(o.msaa),
        quality_{o.shadowMapSize, o.msaa, o.sky} {}

  bool init(std::string& err, gl::Api api) {
    api_ = api;
    // Program binaries need the extension (core from OpenGL 4.1 and ES 3.0)
    // and at least one format the driver offers.
    if (cache_.enabled() && (!gl::contextIsDesktop() || gl::contextVersion() >= 41 ||
                             hasExtension("GL_ARB_get_program_binary"))) {
      // With no formats on offer binaries_ stays false, and use() then neither loads nor stores
      // binaries but compiles from source.
      GLint formats = 0;
      glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
      binaries_ = formats > 0;
    }
    // Comes after binaries_ is settled, so that this first program can use the cache too. Its
    // failure is the one build failure that stops the device from being made; the other programs
    // only leave out what they draw.
    if (!use(kUiProg)) {
      err = buildError_;
      return false;
    }
    glGenBuffers(1, &instanceVbo_);
    glGenVertexArrays(1, &streamVao_);
    glGenVertexArrays(1, &emptyVao_);
    // Interface images sample without wrapping round (no bleeding edges).
    glGenSamplers(1, &clampSampler_);
    // A sampler object overrides the wrapping and filters of the texture bound to the same unit.
    // So one texture can repeat on a mesh and be clamped in the interface without its own settings
    // changing.
    glSamplerParameteri(clampSampler_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(clampSampler_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(clampSampler_, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glSamplerParameteri(clampSampler_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glGenBuffers(1, &streamVbo_);
    // A white texel for untextured surfaces.
    const uint8_t white[4] = {255, 255, 255, 255};
    glGenTextures(1, &white_);
    glBindTexture(GL_TEXTURE_2D, white_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    // The default minifying filter needs mipmaps, and a texture without them counts as incomplete
    // and does not sample properly. This one has a single level, so a plain filter must be set;
    // the same goes for the atlas below.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glGenTextures(1, &atlas_);
    glBindTexture(GL_TEXTURE_2D, atlas_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    const uint8_t solid = 255;  // until the first atlas arrives
    // Atlas rows are one byte a pixel and tightly packed, whereas the default alignment of 4 would
    // have the driver expect padding after rows whose width is not a multiple of four.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, 1, 1, 0, GL_RED, GL_UNSIGNED_BYTE, &solid);
    return true;
  }

  // Makes draw() read the error flag after every frame, at the cost of a possible wait for the
  // GPU. reportErrors() still stops logging after its fifth report.
  bool checkEveryFrame = false;

  const char* name() const override { return api_ == gl::Api::Es ? "opengles" : "opengl"; }

  // Builds everything up front so that no compile falls in the middle of play. Results are ignored
  // here because use() logs and remembers each failure.
  void prepare() override {
    for (int i = 0; i < kProgCount; ++i) use(static_cast<Prog>(i));
  }

  std::string renderer() const override { return glString(GL_RENDERER); }

  // The buffers of a changed quality are let go now and made again (at
  // their new size) when a frame first needs them.
  void setQuality(const DrawQuality& q) override {
    if (q.shadowMapSize != quality_.shadowMapSize) {
      if (shadowFbo_) glDeleteFramebuffers(1, &shadowFbo_);
      if (shadowTex_) glDeleteTextures(1, &shadowTex_);
      shadowFbo_ = shadowTex_ = 0;
      shadowSize_ = std::max(0, q.shadowMapSize);
    }
    if (q.msaa != quality_.msaa) {
      if (sceneFbo_) {
        glDeleteFramebuffers(1, &sceneFbo_);
        glDeleteRenderbuffers(2, sceneRbo_);
      }
      sceneFbo_ = 0;
      sceneRbo_[0] = sceneRbo_[1] = 0;
      sceneW_ = sceneH_ = 0;
      samples_ = q.msaa;
    }
    quality_ = q;
  }

  // The order matters: instance matrices are uploaded first because the shadow pass and the views
  // both draw from them, the shadow map is filled before the views read it, and the interface
  // comes last, after the resolve. The window's framebuffer is left bound at the end.
  void draw(const RenderFrame& f) override {
    ++frameNo_;
    if (frameNo_ % 600 == 0) forgetDead();
    // The whole atlas is sent again only when its generation differs from the one last uploaded,
    // so frames that add no glyphs cost nothing here.
    if (f.font && f.font->generation() != atlasGeneration_) {
      glBindTexture(GL_TEXTURE_2D, atlas_);
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, FontAtlas::kSize, FontAtlas::kSize, 0, GL_RED,
                   GL_UNSIGNED_BYTE, f.font->pixels().data());
      atlasGeneration_ = f.font->generation();
    }
    uploadInstances(f);
    // The checks run left to right, so the shadow map and the depth program are made only once a
    // frame really has casters. shadowPass() relies on both having succeeded.
    const bool shadows = f.shadows && f.shadowCasters.count > 0 && shadowMap() && use(kDepthProg);
    if (shadows) shadowPass(f);
    // The scene goes into the multisampled buffer when there is one and is
    // resolved into the window's before the interface is drawn over it.
    const bool smooth = !f.views.empty() && sceneBuffer(f.width, f.height);
    // Needed on both paths, since shadowPass() leaves its own framebuffer bound and sceneBuffer()
    // may have changed the binding too.
    glBindFramebuffer(GL_FRAMEBUFFER, smooth ? sceneFbo_ : 0);
    glViewport(0, 0, f.width, f.height);
    // glClear obeys the depth mask: with depth writes off the old depth values would survive the
    // clear.
    glDepthMask(GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (const ViewPass& v : f.views) view(f, v, shadows);
    if (smooth) {
      // Blitting from a multisampled buffer averages its samples. Source and destination
      // rectangles have to be the same size for that, and only colour is copied, as the interface
      // is drawn without a depth test.
      glBindFramebuffer(GL_READ_FRAMEBUFFER, sceneFbo_);
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
      glBlitFramebuffer(0, 0, f.width, f.height, 0, 0, f.width, f.height, GL_COLOR_BUFFER_BIT,
                        GL_NEAREST);
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    drawUi(f);
    // Now and then, not every frame: on phones reading the error flag can
    // wait for the GPU.
    if (checkEveryFrame || frameNo_ == 1 || frameNo_ % 600 == 0) reportErrors();
  }

  // Reads the window's back buffer, which draw() leaves bound. It returns tightly packed RGBA
  // rows, or false for a size below one pixel or when OpenGL reports an error.
  bool readPixels(int w, int h, std::vector<uint8_t>& rgba) override {
    if (w < 1 || h < 1) return false;
    rgba.resize(static_cast<size_t>(w) * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // Rows from the top, as images are written.
    const size_t row = static_cast<size_t>(w) * 4;
    // OpenGL hands rows over from the bottom, so they are swapped in pairs. With h = 5, rows 0 and
    // 4 change places, then 1 and 3, and row 2 stays where it is.
    for (int y = 0; y < h / 2; ++y)
      std::swap_ranges(rgba.begin() + static_cast<ptrdiff_t>(y * row),
                       rgba.begin() + static_cast<ptrdiff_t>((y + 1) * row),
                       rgba.begin() + static_cast<ptrdiff_t>((h - 1 - y) * row));
    return glGetError() == GL_NO_ERROR;
  }

 private:
  // The program, built (from the cache when it holds it) on first use; 0
  // when it does not build, which logs one error and leaves out what it draws.
  GLuint use(Prog id) {
    // A program that failed is not tried again; otherwise a broken shader would be compiled and
    // logged anew on every frame that wants it.
    if (programs_[id] || failed_[id]) return programs_[id];
    const ProgramText& t = kProgramTexts[id];
    // The full text of both stages goes to the cache along with the binary's name, for loading and
    // storing alike. The zero byte marks where the vertex text ends, so that the same characters
    // split differently between the stages do not look equal.
    const std::string sources =
        std::string(gl::shaderHeader(api_)) + *t.vs + '\0' + gl::shaderHeader(api_) + *t.fs;
    // Each API has files of its own, so a machine that draws with both
    // keeps both.
    const std::string file = std::string(t.name) + (api_ == gl::Api::Es ? "-es" : "");
    GLuint p = 0;
    if (binaries_) {
      if (auto b = cache_.load(file, sources)) {
        p = glCreateProgram();
        glProgramBinary(p, b->format, b->bytes.data(), static_cast<GLsizei>(b->bytes.size()));
        // glProgramBinary reports a refusal through the link status, so a loaded binary is checked
        // just as a fresh link would be.
        GLint ok = 0;
        glGetProgramiv(p, GL_LINK_STATUS, &ok);
        if (!ok) {
          // A driver may refuse its own binaries (an update that kept its
          // version); building again replaces the file.
          glDeleteProgram(p);
          // Zero sends control on to the build from source below. The error flags are then drained
          // so that this expected refusal does not turn up later in reportErrors() as a drawing
          // fault.
          p = 0;
          while (glGetError() != GL_NO_ERROR) {
          }
          Log::info(std::string("program cache: the driver refused the stored ") + t.name +
                    " program; building it again");
        }
      }
    }
    if (!p) {
      std::string err;
      p = program(api_, *t.vs, *t.fs, binaries_, err);
      if (!p) {
        failed_[id] = true;
        // Kept as well as logged, because init() passes it on to the caller when the interface's
        // program is the one that failed.
        buildError_ = std::string("the ") + t.name + " program does not build: " + err;
        Log::error("drawing: " + buildError_);
        return 0;
      }
      if (binaries_) storeBinary(p, file, sources);
    }
    programs_[id] = p;
    // Done for loaded and freshly linked programs alike, since locations belong to one linked
    // program and can differ between builds. The other programs look theirs up as they draw.
    if (id == kMeshProg) {
      auto u = [p](const char* n) { return glGetUniformLocation(p, n); };
      U_ = {u("uViewProj"), u("uShadowVP"),       u("uTexScale"),  u("uColor"),
            u("uEmission"), u("uUnlit"),          u("uHasTex"),    u("uTex"),
            u("uSun"),      u("uSunDir"),         u("uSunColor"),  u("uAmbient"),
            u("uShadows"),  u("uShadowStrength"), u("uShadowMap"), u("uEye"),
            u("uFog"),      u("uFogColor"),       u("uFogRange")};
    }
    return p;
  }

  // Does nothing when the driver reports no length or returns no bytes: the program in hand still
  // works, and the next start simply compiles again.
  void storeBinary(GLuint p, const std::string& name, const std::string& sources) {
    GLint length = 0;
    glGetProgramiv(p, GL_PROGRAM_BINARY_LENGTH, &length);
    if (length <= 0) return;
    ProgramBinaryCache::Binary b;
    b.bytes.resize(static_cast<size_t>(length));
    GLsizei got = 0;
    GLenum format = 0;
    glGetProgramBinary(p, length, &got, &format, b.bytes.data());
    if (got <= 0) return;
    // The length asked for beforehand sizes the buffer, but the count actually written is what
    // must be stored, so the tail is cut off.
    b.bytes.resize(static_cast<size_t>(got));
    b.format = format;
    cache_.store(name, sources, b);
  }

  // The shadow map, made when shadows are first drawn; false when there is
  // none (no shadows asked for, or the driver cannot draw into it).
  bool shadowMap() {
    // After the first attempt shadowFbo_ is set whatever the outcome, and a failure sets
    // shadowSize_ to 0. Later calls therefore return the same answer at once, without trying the
    // driver again.
    if (shadowFbo_ || shadowSize_ <= 0) return shadowSize_ > 0;
    glGenTextures(1, &shadowTex_);
    glBindTexture(GL_TEXTURE_2D, shadowTex_);
    // ES takes a 24-bit depth texture only as unsigned ints.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, shadowSize_, shadowSize_, 0,
                 GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Sampling yields the result of comparing a reference depth with the stored one, not the depth
    // itself. Together with linear filtering, drivers commonly blend neighbouring results, which
    // softens the shadow's edge.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &shadowFbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex_, 0);
    // There is no colour attachment. Desktop OpenGL 3.3 treats a framebuffer whose draw or read
    // buffer names a missing attachment as incomplete, so both are set to none before the check.
    const GLenum none = GL_NONE;
    glDrawBuffers(1, &none);  // ES has no glDrawBuffer
    glReadBuffer(GL_NONE);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) shadowSize_ = 0;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return shadowSize_ > 0;
  }

  // The multisampled colour and depth buffers the scene is drawn into, the
  // window's size; made when a scene is first drawn and remade when the
  // window's size changes. False (the scene drawn straight into the window,
  // edges unsmoothed) when none is asked for or the driver offers none.
  bool sceneBuffer(int w, int h) {
    // Fewer than two samples means no smoothing. This is also the way out on every frame after a
    // failed attempt, which sets samples_ to 0.
    if (samples_ < 2) return false;
    if (sceneFbo_ && sceneW_ == w && sceneH_ == h) return true;
    GLint most = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &most);
    // Asks for no more than the driver offers: with 8 wanted and a limit of 4, n is 4. A limit
    // below 2 makes the attempt count as failed further down.
    const int n = std::min(samples_, static_cast<int>(most));
    if (!sceneFbo_) {
      glGenFramebuffers(1, &sceneFbo_);
      glGenRenderbuffers(2, sceneRbo_);
    }
    // The colour buffer has the window's format, as a resolve asks.
    GLint alpha = 0;
#if defined(GL_BACK_LEFT)
    const GLenum back = gl::contextIsDesktop() ? GL_BACK_LEFT : GL_BACK;
#else
    const GLenum back = GL_BACK;  // ES's name for the window's colour buffer
#endif
    // The alpha size is a property of the window's framebuffer, so that one must be bound for the
    // query.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, back,
                                          GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE, &alpha);
    // On a change of size the same renderbuffer names are given new storage, which replaces the
    // old; only the first call generates names.
    glBindRenderbuffer(GL_RENDERBUFFER, sceneRbo_[0]);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, n, alpha > 0 ? GL_RGBA8 : GL_RGB8, w, h);
    glBindRenderbuffer(GL_RENDERBUFFER, sceneRbo_[1]);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, n, GL_DEPTH_COMPONENT24, w, h);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, sceneRbo_[0]);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, sceneRbo_[1]);
    const bool complete =
        n >= 2 && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete) {
      Log::warning("drawing: the scene's edges are not smoothed (the driver offers no " +
                   std::to_string(samples_) + "-sample buffer)");
      // Clearing samples_ along with sceneFbo_ makes this permanent: the warning appears once and
      // later frames go straight to the window.
      glDeleteFramebuffers(1, &sceneFbo_);
      glDeleteRenderbuffers(2, sceneRbo_);
      sceneFbo_ = 0;
      samples_ = 0;
      return false;
    }
    sceneW_ = w;
    sceneH_ = h;
    return true;
  }

  // A mesh's buffers on the GPU. The weak reference does not keep the mesh alive; it tells
  // forgetDead() when the buffers can go, and gpuMesh() whether the entry still belongs to the
  // mesh that is asked for.
  struct GpuMesh {
    std::weak_ptr<const Mesh> source;
    GLuint vao = 0, vbo = 0, ibo = 0;
  };
  struct GpuTexture {
    std::weak_ptr<const Texture> source;
    GLuint id = 0;
  };

  // A call the context refused (a format or call its API lacks): one line a
  // check, a few checks at most, so a broken driver does not flood the log.
  void reportErrors() {
    // Once five reports are out the flags are no longer read at all, which also spares the
    // possible wait for the GPU.
    if (errorReports_ >= 5) return;
    std::string codes;
    // OpenGL may hold several error flags and each call returns and clears one, so they are
    // gathered into one line, as in "0x0500 0x0502". The bound of eight keeps a context that goes
    // on reporting errors from looping forever.
    for (int i = 0; i < 8; ++i) {
      GLenum e = glGetError();
      if (e == GL_NO_ERROR) break;
      char hex[16];
      std::snprintf(hex, sizeof hex, "%s0x%04x", codes.empty() ? "" : " ", e);
      codes += hex;
    }
    if (codes.empty()) return;
    ++errorReports_;
    Log::error("drawing: the OpenGL context refused a call (" + codes + ") by frame " +
               std::to_string(frameNo_));
  }

  // Puts every batch's matrices into one buffer, once a frame; drawBatch() then finds its share by
  // firstInstance.
  void uploadInstances(const RenderFrame& f) {
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    GLsizeiptr bytes = static_cast<GLsizeiptr>(f.instances.size() * sizeof(Mat4));
    if (bytes > instanceCapacity_) {
      // Doubling leaves room to grow: with 64-byte matrices, 100 instances take 6400 bytes and
      // reserve 12800, so up to 200 fit before the buffer grows again.
      instanceCapacity_ = bytes * 2;
      glBufferData(GL_ARRAY_BUFFER, instanceCapacity_, nullptr, GL_STREAM_DRAW);
    } else {
      // Fresh storage of the same size lets the driver keep the old contents for draws still under
      // way, instead of waiting for them before the new matrices are written.
      glBufferData(GL_ARRAY_BUFFER, instanceCapacity_, nullptr, GL_STREAM_DRAW);  // orphan
    }
    if (bytes > 0) glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, f.instances.data());
  }

  // Returns null for a missing mesh or one without vertices. The pointer leads into meshes_ and
  // stays good while other meshes are added, until forgetDead() erases the entry.
  GpuMesh* gpuMesh(const std::shared_ptr<const Mesh>& m) {
    if (!m || m->vertices.empty()) return nullptr;
    GpuMesh& g = meshes_[m.get()];
    // The map is keyed by address, and a new mesh can be allocated where a dead one stood. The
    // weak reference tells them apart: on a mismatch the existing names are kept and filled with
    // the new mesh's data. Only identity is compared, not contents.
    if (g.vao && g.source.lock() == m) return &g;
    if (!g.vao) {
      glGenVertexArrays(1, &g.vao);
      glGenBuffers(1, &g.vbo);
      glGenBuffers(1, &g.ibo);
    }
    g.source = m;
    // The vertex array must be bound before the rest, because it records the attribute layout and
    // the index buffer set while it is bound.
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m->vertices.size() * sizeof(MeshVertex)),
                 m->vertices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                          reinterpret_cast<void*>(offsetof(MeshVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                          reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                          reinterpret_cast<void*>(offsetof(MeshVertex, uv)));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(m->indices.size() * 4),
                 m->indices.data(), GL_STATIC_DRAW);
    // Attributes 3 to 6 carry the model matrix, four floats each, and a divisor of 1 advances them
    // once per instance instead of once per vertex. Their pointers are left to drawBatch(), as
    // they differ from batch to batch.
    for (int i = 0; i < 4; ++i) {
      glEnableVertexAttribArray(3 + i);
      glVertexAttribDivisor(3 + i, 1);
    }
    return &g;
  }

  // Never returns 0 for a missing texture but the white texel, so callers can bind the result
  // without a check. An upload binds to whichever unit is active, so callers that care must select
  // it first.
  GLuint texture(const std::shared_ptr<const Texture>& t) {
    if (!t) return white_;
    GpuTexture& g = textures_[t.get()];
    // The same guard against a reused address as in gpuMesh().
    if (g.id && g.source.lock() == t) return g.id;
    if (!g.id) glGenTextures(1, &g.id);
    g.source = t;
    glBindTexture(GL_TEXTURE_2D, g.id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t->width(), t->height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 t->pixels().data());
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    return g.id;
  }

  // Frees the GPU copies of meshes and textures that no longer exist. draw() calls it every 600
  // frames, before anything is drawn, so no pointer from gpuMesh() is in use while entries are
  // erased.
  void forgetDead() {
    for (auto it = meshes_.begin(); it != meshes_.end();) {
      if (it->second.source.expired()) {
        glDeleteVertexArrays(1, &it->second.vao);
        glDeleteBuffers(1, &it->second.vbo);
        glDeleteBuffers(1, &it->second.ibo);
        it = meshes_.erase(it);
      } else {
        ++it;
      }
    }
    for (auto it = textures_.begin(); it != textures_.end();) {
      if (it->second.source.expired()) {
        glDeleteTextures(1, &it->second.id);
        it = textures_.erase(it);
      } else {
        ++it;
      }
    }
  }

  // Points the instance attributes at the batch's matrices, then draws.
  void drawBatch(const DrawBatch& b) {
    // A batch without a usable mesh, or with a submesh index past the end, is skipped and the rest
    // of the frame goes on.
    GpuMesh* g = gpuMesh(b.mesh);
    if (!g || b.submesh >= b.mesh->submeshes.size()) return;
    const SubMesh& s = b.mesh->submeshes[b.submesh];
    glBindVertexArray(g->vao);
    // glVertexAttribPointer takes the buffer bound at that moment, so the instance buffer has to
    // be bound here, after the vertex array.
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    // The offset is moved by hand because neither OpenGL 3.3 nor ES 3.0 has a draw call with a
    // base instance. With 64-byte matrices, firstInstance = 10 gives 640, and the four attributes
    // start at 640, 656, 672 and 688.
    const size_t base = static_cast<size_t>(b.firstInstance) * sizeof(Mat4);
    for (int i = 0; i < 4; ++i)
      glVertexAttribPointer(3 + i, 4, GL_FLOAT, GL_FALSE, sizeof(Mat4),
                            reinterpret_cast<void*>(base + sizeof(float) * 4 * i));
    // The index offset is in bytes, four to an index: firstIndex = 300 becomes 1200.
    glDrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(s.indexCount), GL_UNSIGNED_INT,
                            reinterpret_cast<void*>(static_cast<size_t>(s.firstIndex) * 4),
                            static_cast<GLsizei>(b.instanceCount));
  }

  // Draws the casters' depth with the same matrix that meshes() later passes on as uShadowVP, so
  // both sides agree on where a point falls in the map. It sets all the state it needs, and draw()
  // and view() set theirs again afterwards.
  void shadowPass(const RenderFrame& f) {
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
    glViewport(0, 0, shadowSize_, shadowSize_);
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDisable(GL_BLEND);
    // With culling off both sides of a surface cast, so open or single-sided meshes throw a shadow
    // whichever way they face the sun.
    glDisable(GL_CULL_FACE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    // Pushes the stored depth slightly away from the light, more on steep surfaces. Without it lit
    // surfaces would shadow themselves in stripes through rounding; too much of it would detach
    // shadows from their casters.
    glPolygonOffset(2.0f, 4.0f);
    const GLuint depth = programs_[kDepthProg];
    glUseProgram(depth);
    glUniformMatrix4fv(glGetUniformLocation(depth, "uViewProj"), 1, GL_FALSE,
                       f.shadowViewProjection.m);
    for (uint32_t i = 0; i < f.shadowCasters.count; ++i)
      drawBatch(f.batches[f.shadowCasters.first + i]);
    glDisable(GL_POLYGON_OFFSET_FILL);
  }

  void skyAndClear(const ViewPass& v) {
    using CF = Camera::ClearFlags;
    if (v.clear == CF::Nothing) return;
    if (v.clear == CF::Depth) {
      glClear(GL_DEPTH_BUFFER_BIT);
      return;
    }
    glClearColor(v.clearColor.r, v.clearColor.g, v.clearColor.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const GLuint sky = v.clear == CF::Skybox && quality_.sky ? use(kSkyProg) : 0;
    if (sky) {
      Mat4 inv = inverse(v.viewProjection);
      glDisable(GL_DEPTH_TEST);
      glDepthMask(GL_FALSE);
      glDisable(GL_BLEND);
      glDisable(GL_CULL_FACE);
      glUseProgram(sky);
      glUniformMatrix4fv(glGetUniformLocation(sky, "uInvViewProj"), 1, GL_FALSE, inv.m);
      glUniform3f(glGetUniformLocation(sky, "uHorizon"), v.clearColor.r, v.clearColor.g,
                  v.clearColor.b);
      glBindVertexArray(emptyVao_);  // the positions come from gl_VertexID
      glDrawArrays(GL_TRIANGLES, 0, 3);
      glDepthMask(GL_TRUE);
    }
  }

  // Triangles in screen pixels through the UI program, with the atlas bound.
  void overlay(const UiVertex* verts, size_t n, float w, float h, GLuint colourTexture = 0) {
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    const GLuint ui = programs_[kUiProg];
    glUseProgram(ui);
    glUniform2f(glGetUniformLocation(ui, "uScreen"), w, h);
    glUniform1i(glGetUniformLocation(ui, "uMode"), colourTexture ? 1 : 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, colourTexture ? colourTexture : atlas_);
    // Only colour images need the clamping sampler; the atlas texture is clamped by its own
    // settings.
    glBindSampler(0, colourTexture ? clampSampler_ : 0);
    glUniform1i(glGetUniformLocation(ui, "uTex"), 0);
    stream(verts, n * sizeof(UiVertex), false);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(n));
    // Left bound, the sampler would go on overriding unit 0, and mesh textures drawn there next
    // would stop repeating.
    glBindSampler(0, 0);
    // Depth writes go back on so that the next depth clear takes effect.
    glDepthMask(GL_TRUE);
  }

  // Fills the stream buffer and sets its layout: UI (2D) or particles (3D).
  void stream(const void* data, size_t bytes, bool particles) {
    // Interface and particle vertices share this one vertex array and buffer, so the layout is set
    // again on every call. The vertex array stays bound, and the caller draws right after.
    glBindVertexArray(streamVao_);
    glBindBuffer(GL_ARRAY_BUFFER, streamVbo_);
    if (static_cast<GLsizeiptr>(bytes) > streamCapacity_) {
      streamCapacity_ = static_cast<GLsizeiptr>(bytes) * 2;
    }
    // New storage on every call, as in uploadInstances(): several streams a frame reuse this
    // buffer, and earlier draws may not have read their data yet.
    glBufferData(GL_ARRAY_BUFFER, streamCapacity_, nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), data);
    if (particles) {
      glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(ParticleVertex),
                            reinterpret_cast<void*>(offsetof(ParticleVertex, position)));
      glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(ParticleVertex),
                            reinterpret_cast<void*>(offsetof(ParticleVertex, uv)));
      glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(ParticleVertex),
                            reinterpret_cast<void*>(offsetof(ParticleVertex, color)));
    } else {
      glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex),
                            reinterpret_cast<void*>(offsetof(UiVertex, position)));
      glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex),
                            reinterpret_cast<void*>(offsetof(UiVertex, uv)));
      glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(UiVertex),
                            reinterpret_cast<void*>(offsetof(UiVertex, color)));
    }
    for (int i = 0; i < 3; ++i) glEnableVertexAttribArray(i);
  }

  // Sets what changes from batch to batch. It writes to the program in use, so meshes() must have
  // selected the mesh program before.
  void setMaterial(const Material* m, bool receiveShadows, bool shadows, Color flash) {
    static const Material plain("plain");
    const Material& mat = m ? *m : plain;
    glUniform4f(U_.color, mat.color.r, mat.color.g, mat.color.b, mat.color.a);
    // The flash's alpha is its strength, and a negative one counts as none. A flash of (1, 0.5, 0)
    // with alpha 0.5 adds (0.5, 0.25, 0) to the emission.
    const float k = flash.a > 0 ? flash.a : 0;
    glUniform3f(U_.emission, mat.emission.r + flash.r * k, mat.emission.g + flash.g * k,
                mat.emission.b + flash.b * k);
    glUniform1i(U_.unlit, mat.unlit ? 1 : 0);
    glUniform1i(U_.hasTex, mat.texture ? 1 : 0);
    glUniform2f(U_.texScale, mat.textureScale.x, mat.textureScale.y);
    // Must come before texture(), which may upload and so bind on the active unit; with unit 1
    // still active it would push out the shadow map.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture(mat.texture.ptr));
    // A batch shows shadows only if it receives them and the map was really drawn this frame.
    glUniform1i(U_.shadows, shadows && receiveShadows ? 1 : 0);
    if (mat.doubleSided)
      glDisable(GL_CULL_FACE);
    else
      glEnable(GL_CULL_FACE);
  }

  // Draws one view's batches, opaque first. The uniforms set here hold for the whole view, and
  // view() has already set the depth test, the winding and depth writes.
  void meshes(const RenderFrame& f, const ViewPass& v, bool shadows, GLuint mesh) {
    glUseProgram(mesh);
    glUniformMatrix4fv(U_.viewProj, 1, GL_FALSE, v.viewProjection.m);
    glUniformMatrix4fv(U_.shadowVP, 1, GL_FALSE, f.shadowViewProjection.m);
    glUniform1i(U_.sun, f.sun ? 1 : 0);
    glUniform3f(U_.sunDir, f.sunDirection.x, f.sunDirection.y, f.sunDirection.z);
    glUniform3f(U_.sunColor, f.sunColor.r, f.sunColor.g, f.sunColor.b);
    glUniform3f(U_.ambient, f.ambient.r, f.ambient.g, f.ambient.b);
    glUniform1f(U_.shadowStrength, f.shadowStrength);
    glUniform3f(U_.eye, v.eye.x, v.eye.y, v.eye.z);
    glUniform1i(U_.fog, v.fog ? 1 : 0);
    glUniform3f(U_.fogColor, v.fogColor.r, v.fogColor.g, v.fogColor.b);
    glUniform2f(U_.fogRange, v.fogStart, v.fogEnd);
    // Samplers take the number of a texture unit, not a texture: surface textures on 0, the shadow
    // map on 1.
    glUniform1i(U_.tex, 0);
    glUniform1i(U_.shadowMap, 1);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, shadowTex_);
    glDisable(GL_BLEND);
    for (uint32_t i = 0; i < v.opaque.count; ++i) {
      const DrawBatch& b = f.batches[v.opaque.first + i];
      setMaterial(b.material, b.receiveShadows, shadows, b.flash);
      drawBatch(b);
    }
    glEnable(GL_BLEND);
    // Transparent surfaces are still hidden by opaque ones in front but write no depth themselves,
    // so one drawn earlier cannot cut out another behind or through it.
    glDepthMask(GL_FALSE);
    for (uint32_t i = 0; i < v.transparent.count; ++i) {
      const DrawBatch& b = f.batches[v.transparent.first + i];
      bool add = b.material && b.material->blend == Material::Blend::Additive;
      // Additive materials add their light to what is there; the others cover it in proportion to
      // their alpha. Chosen per batch, so both kinds can mix in the one back-to-front order.
      glBlendFunc(GL_SRC_ALPHA, add ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
      setMaterial(b.material, b.receiveShadows, shadows, b.flash);
      drawBatch(b);
    }
  }

  // Draws one camera: background, meshes, particles, then the tint over all of it. State is set
  // afresh at the start because the previous view or overlay leaves the depth test, culling and
  // blending changed.
  void view(const RenderFrame& f, const ViewPass& v, bool shadows) {
    glViewport(v.viewport[0], v.viewport[1], v.viewport[2], v.viewport[3]);
    skyAndClear(v);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    // Front faces are clockwise here, the opposite of OpenGL's default. With the default, culling
    // would remove the sides that should be seen.
    glFrontFace(GL_CW);
    glCullFace(GL_BACK);
    if (const GLuint mesh = use(kMeshProg)) meshes(f, v, shadows, mesh);
    // Particles face the camera and have no back to cull. They are tested against the scene's
    // depth but write none, so they do not cut into each other.
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
    // Alpha-blended particles go first and additive ones over them, each group in a single draw.
    for (bool additive : {false, true}) {
      const Range& r = additive ? v.particlesAdditive : v.particlesAlpha;
      if (r.count == 0) continue;
      const GLuint particle = use(kParticleProg);
      if (!particle) continue;
      glUseProgram(particle);
      glUniformMatrix4fv(glGetUniformLocation(particle, "uViewProj"), 1, GL_FALSE,
                         v.viewProjection.m);
      glBlendFunc(GL_SRC_ALPHA, additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
      stream(f.particles.data() + r.first, r.count * sizeof(ParticleVertex), true);
      glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(r.count));
    }
    glDepthMask(GL_TRUE);
    // Two triangles over the whole viewport, sized by it and not by the window, so a camera with
    // part of the window tints only that part. Their uv is the atlas's solid spot, which leaves
    // the tint's own colour.
    if (v.tint.a > 0) {
      float w = static_cast<float>(v.viewport[2]), h = static_cast<float>(v.viewport[3]);
      const Vec2 uv{FontAtlas::kSolidU, FontAtlas::kSolidV};
      UiVertex q[6] = {{{0, 0}, uv, v.tint}, {{0, h}, uv, v.tint}, {{w, h}, uv, v.tint},
                       {{0, 0}, uv, v.tint}, {{w, h}, uv, v.tint}, {{w, 0}, uv, v.tint}};
      overlay(q, 6, w, h);
    }
  }

  void drawUi(const RenderFrame& f) {
    if (f.uiBatches.empty()) return;
    // The last view may have left its own smaller viewport, while interface positions are in
    // pixels of the whole window.
    glViewport(0, 0, f.width, f.height);
    // Drawn in list order without a depth test, so later batches cover earlier ones.
    for (const UiBatch& b : f.uiBatches) {
      // Text reads the atlas even if the batch carries a texture, and so do plain shapes without
      // one.
      if (b.text || !b.texture) {
        overlay(f.ui.data() + b.firstVertex, b.vertexCount, static_cast<float>(f.width),
                static_cast<float>(f.height));
      } else {
        overlay(f.ui.data() + b.firstVertex, b.vertexCount, static_cast<float>(f.width),
                static_cast<float>(f.height), texture(b.texture));
      }
    }
  }

  gl::Api api_ = gl::Api::Desktop;
  ProgramBinaryCache cache_;
  bool binaries_ = false;  // the driver hands out program binaries, and there is a cache
  GLuint programs_[kProgCount] = {};
  bool failed_[kProgCount] = {};
  std::string buildError_;
  Uniforms U_{};
  GLuint instanceVbo_ = 0, streamVao_ = 0, emptyVao_ = 0, clampSampler_ = 0, streamVbo_ = 0,
         white_ = 0, atlas_ = 0;
  GLsizeiptr instanceCapacity_ = 0, streamCapacity_ = 0;
  GLuint shadowTex_ = 0, shadowFbo_ = 0;
  int shadowSize_ = 0;
  int samples_ = 0;
  DrawQuality quality_;  // as asked (shadowSize_ and samples_ are what the driver gave)
  GLuint sceneFbo_ = 0, sceneRbo_[2] = {};
  int sceneW_ = 0, sceneH_ = 0;
  uint32_t atlasGeneration_ = 0;
  uint64_t frameNo_ = 0;
  int errorReports_ = 0;
  std::unordered_map<const Mesh*, GpuMesh> meshes_;
  std::unordered_map<const Texture*, GpuTexture> textures_;
};

}  // namespace

// Needs a current context. Returns null with the reason in err when the context is too old or the
// interface's program does not build.
std::unique_ptr<RenderDevice> makeGlRenderDevice(std::string& err, const GlDeviceOptions& options) {
  const gl::Api api = gl::contextIsDesktop() ? gl::Api::Desktop : gl::Api::Es;
  const int version = gl::contextVersion();
  const char* needed = api == gl::Api::Es ? "OpenGL ES 3.0" : "OpenGL 3.3";
  // Versions are compared as major * 10 + minor: a desktop context of 3.2 gives 32, below 33, and
  // is turned down with "the context offers 3.2".
  if (version < (api == gl::Api::Es ? 30 : 33)) {
    err = std::string(needed) + " is needed; the context offers " + std::to_string(version / 10) +
          "." + std::to_string(version % 10);
    return nullptr;
  }
  auto d = std::make_unique<GlRenderDevice>(options);
  d->checkEveryFrame = options.checkEveryFrame;
  if (!d->init(err, api)) {
    err = "the drawing programs do not build: " + err;
    return nullptr;
  }
  auto text = [](GLenum what) {
    const GLubyte* s = glGetString(what);
    return s ? std::string(reinterpret_cast<const char*>(s)) : std::string("unknown");
  };
  Log::info(std::string("drawing with ") +
            (api == gl::Api::Es ? "OpenGL ES 3.0" : "OpenGL 3.3 core") + " (" + text(GL_VERSION) +
            ", " + text(GL_RENDERER) + ")");
  return d;
}

}  // namespace tw
