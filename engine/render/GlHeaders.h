#pragma once
// The OpenGL entry points the drawing device calls: libepoxy on the desktop
// (it resolves desktop OpenGL or OpenGL ES for whichever context is current);
// the OpenGL ES 3.0 headers on Android (libGLESv3) and in the browser (WebGL 2),
// where only ES is.
#if defined(__ANDROID__) || defined(__EMSCRIPTEN__)
#include <GLES3/gl3.h>
#else
#include <epoxy/gl.h>
#endif

namespace tw::gl {

// Whether the current context is desktop OpenGL (else OpenGL ES).
inline bool contextIsDesktop() {
#if defined(__ANDROID__) || defined(__EMSCRIPTEN__)
  return false;
#else
  return epoxy_is_desktop_gl();
#endif
}

// The current context's version as major * 10 + minor (33, 30, ...).
inline int contextVersion() {
#if defined(__ANDROID__) || defined(__EMSCRIPTEN__)
  // An ES 2.0 context does not know these names and leaves them 0.
  GLint major = 0, minor = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  glGetError();
  return major * 10 + minor;
#else
  return epoxy_gl_version();
#endif
}

}  // namespace tw::gl
