/*
 * Holds the GLSL source of the mesh, depth, particle, UI and sky programs and joins a body with
 * the opening lines its API needs. The bodies carry no version line, so they go to the compiler
 * through shaderText(), not on their own. Vertex and fragment texts work as pairs: the out names
 * of one must match the in names of the other, and the layout locations must match how the vertex
 * buffers are bound.
 */
#include "engine/render/GlShaders.h"

namespace tw::gl {

// Returns string literals, so the pointer stays valid for the whole run and nobody frees it.
const char* shaderHeader(Api api) {
  if (api == Api::Desktop) return "#version 330 core\n";
  // GLSL ES gives fragment shaders no default float precision and shadow
  // samplers none anywhere; highp everywhere keeps depth compares and world
  // positions as exact as on the desktop (every ES 3.0 device has it).
  return "#version 300 es\n"
         "precision highp float;\n"
         "precision highp int;\n"
         "precision highp sampler2D;\n"
         "precision highp sampler2DShadow;\n";
}

// The body follows the header directly; the header's closing newline is what ends the last
// directive before the first declaration.
std::string shaderText(Api api, const char* body) {
  return std::string(shaderHeader(api)) + body;
}

// A mat4 attribute takes four locations, so aModel fills 3 to 6 and the next free one is 7.
const char* const kMeshVs = R"(layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in mat4 aModel;
uniform mat4 uViewProj;
uniform mat4 uShadowVP;
uniform vec2 uTexScale;
out vec3 vNormal;
out vec2 vUv;
out vec3 vWorld;
out vec4 vShadow;
void main() {
  vec4 w = aModel * vec4(aPos, 1.0);
  vWorld = w.xyz;
  vNormal = mat3(aModel) * aNormal;
  vUv = aUv * uTexScale;
  vShadow = uShadowVP * w;
  gl_Position = uViewProj * w;
})";

// Colour is built in a fixed order: base, sun and ambient, emission, fog. Unlit surfaces skip just
// the lighting step. Points outside the shadow map stay fully lit. Four taps half a texel off
// centre soften the edge: with two of them lit and a strength of 0.7, lit is mix(1, 0.5, 0.7) =
// 0.65. Fog with a range of 50 to 150 covers half the colour at distance 100.
const char* const kMeshFs = R"(in vec3 vNormal;
in vec2 vUv;
in vec3 vWorld;
in vec4 vShadow;
uniform vec4 uColor;
uniform vec3 uEmission;
uniform int uUnlit;
uniform int uHasTex;
uniform sampler2D uTex;
uniform int uSun;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform vec3 uAmbient;
uniform int uShadows;
uniform float uShadowStrength;
uniform sampler2DShadow uShadowMap;
uniform vec3 uEye;
uniform int uFog;
uniform vec3 uFogColor;
uniform vec2 uFogRange;
out vec4 oColor;
void main() {
  vec4 base = uColor;
  if (uHasTex == 1) base *= texture(uTex, vUv);
  vec3 col = base.rgb;
  if (uUnlit == 0) {
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    float direct = 0.0;
    if (uSun == 1) direct = max(dot(n, -uSunDir), 0.0);
    float lit = 1.0;
    if (uShadows == 1 && direct > 0.0) {
      vec3 p = vShadow.xyz / vShadow.w * 0.5 + 0.5;
      if (p.x > 0.0 && p.x < 1.0 && p.y > 0.0 && p.y < 1.0 && p.z < 1.0) {
        float bias = 0.0015;
        vec2 t = vec2(1.0 / float(textureSize(uShadowMap, 0).x));
        float s = 0.0;
        s += texture(uShadowMap, vec3(p.xy + vec2(-0.5, -0.5) * t, p.z - bias));
        s += texture(uShadowMap, vec3(p.xy + vec2(0.5, -0.5) * t, p.z - bias));
        s += texture(uShadowMap, vec3(p.xy + vec2(-0.5, 0.5) * t, p.z - bias));
        s += texture(uShadowMap, vec3(p.xy + vec2(0.5, 0.5) * t, p.z - bias));
        lit = mix(1.0, s * 0.25, uShadowStrength);
      }
    }
    col = base.rgb * (uAmbient + uSunColor * direct * lit);
  }
  col += uEmission;
  if (uFog == 1) {
    float d = length(vWorld - uEye);
    float f = clamp((d - uFogRange.x) / max(uFogRange.y - uFogRange.x, 0.001), 0.0, 1.0);
    col = mix(col, uFogColor, f);
  }
  oColor = vec4(col, base.a);
})";

// Uses the same locations for position and model matrix as kMeshVs, so one vertex layout can feed
// both.
const char* const kDepthVs = R"(layout(location = 0) in vec3 aPos;
layout(location = 3) in mat4 aModel;
uniform mat4 uViewProj;
void main() { gl_Position = uViewProj * aModel * vec4(aPos, 1.0); })";

// Depth is written without help from the shader, so no colour output is needed.
const char* const kDepthFs = R"(void main() {})";

// There is no model matrix: positions must arrive already in world space.
const char* const kParticleVs = R"(layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
out vec2 vUv;
out vec4 vColor;
void main() {
  vUv = aUv;
  vColor = aColor;
  gl_Position = uViewProj * vec4(aPos, 1.0);
})";

// Draws a soft round dot: r is 0 at the centre and 1 at the middle of a side. Halfway out alpha is
// 1 - 0.25 = 0.75; in the corners r passes 1 and the clamp gives 0.
const char* const kParticleFs = R"(in vec2 vUv;
in vec4 vColor;
out vec4 oColor;
void main() {
  float r = length(vUv - vec2(0.5)) * 2.0;
  float a = vColor.a * clamp(1.0 - r * r, 0.0, 1.0);
  oColor = vec4(vColor.rgb, a);
})";

// Maps 0 to uScreen onto -1 to 1: on a screen 1920 wide, x = 480 lands at -0.5. With y = 0 at the
// bottom edge.
const char* const kUiVs = R"(layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
void main() {
  vUv = aUv;
  vColor = aColor;
  gl_Position = vec4(aPos / uScreen * 2.0 - 1.0, 0.0, 1.0);
})";

const char* const kUiFs = R"(in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTex;
uniform int uMode;  // 0: coverage atlas, 1: colour texture
out vec4 oColor;
void main() {
  if (uMode == 0) oColor = vec4(vColor.rgb, vColor.a * texture(uTex, vUv).r);
  else oColor = vColor * texture(uTex, vUv);
})";

// The sky: a screen-filling triangle; each pixel's view direction picks the
// colour, the background colour at the horizon, deeper overhead, a haze
// below it.
const char* const kSkyVs = R"(uniform mat4 uInvViewProj;
out vec3 vFar;
out vec3 vNear;
void main() {
  vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2) * 2.0 - 1.0;
  vec4 f = uInvViewProj * vec4(p, 1.0, 1.0);
  vec4 n = uInvViewProj * vec4(p, -1.0, 1.0);
  vFar = f.xyz / f.w;
  vNear = n.xyz / n.w;
  gl_Position = vec4(p, 0.0, 1.0);
})";

// up is the sine of the view's elevation, so the zenith colour is reached at 0.6, about 37
// degrees. Both mixes start at uHorizon, which keeps the two halves seamless.
const char* const kSkyFs = R"(in vec3 vFar;
in vec3 vNear;
uniform vec3 uHorizon;
out vec4 oColor;
void main() {
  float up = normalize(vFar - vNear).y;
  vec3 zenith = uHorizon * vec3(0.55, 0.65, 0.95) + vec3(0.0, 0.0, 0.05);
  vec3 below = uHorizon * 0.75;
  vec3 c = up >= 0.0 ? mix(uHorizon, zenith, smoothstep(0.0, 0.6, up))
                     : mix(uHorizon, below, smoothstep(0.0, 0.25, -up));
  oColor = vec4(c, 1.0);
})";

}  // namespace tw::gl
