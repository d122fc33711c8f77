#pragma once
// The drawing device's shader programs, written once for both OpenGL APIs:
// each text starts after the version line, and the header that opens it
// (version, default precisions) is chosen at run time for the context's API.
#include <string>

namespace tw::gl {

enum class Api { Desktop, Es };  // OpenGL 3.3 core, OpenGL ES 3.0

// "#version 330 core", or "#version 300 es" with the default precisions
// GLSL ES leaves open (fragment floats, shadow samplers); ends in a newline.
const char* shaderHeader(Api api);

// The whole text of a shader for the API: header then body.
std::string shaderText(Api api, const char* body);

extern const char* const kMeshVs;
extern const char* const kMeshFs;
extern const char* const kDepthVs;
extern const char* const kDepthFs;
extern const char* const kParticleVs;
extern const char* const kParticleFs;
extern const char* const kUiVs;
extern const char* const kUiFs;
extern const char* const kSkyVs;
extern const char* const kSkyFs;

}  // namespace tw::gl
