/*
 * Makes an OpenGL context on an existing X11 window and wraps it in an object that swaps buffers
 * and sets the swap interval. The factory reads the window's visual, finds a framebuffer
 * configuration with that same visual, creates the context under a temporary X error handler and
 * makes it current. Each failing step sets a reason and returns null, undoing what was made so
 * far. The display and window stay the caller's and must outlive the returned object.
 */
#include "engine/platform/GlxContext.h"

#include <epoxy/glx.h>

namespace tw {
namespace {

// X protocol errors while the context is made (a configuration the server
// refuses) are counted instead of ending the process, which is what Xlib's
// own handler does.
int xErrors = 0;
// Xlib ignores the return value of an error handler; the count is the only result.
int countError(Display*, XErrorEvent*) {
  ++xErrors;
  return 0;
}

class Glx : public GlxContext {
 public:
  Glx(Display* d, Window w, GLXContext c, int screen)
      : dpy_(d), win_(w), ctx_(c), screen_(screen) {}
  // The context is released from the calling thread first, since GLX puts off destroying a context
  // while it is current.
  ~Glx() override {
    glXMakeCurrent(dpy_, None, nullptr);
    glXDestroyContext(dpy_, ctx_);
  }
  void swap() override { glXSwapBuffers(dpy_, win_); }
  // Tries the extensions from most to least capable. Only the EXT one can take -1, and then only
  // with its tear companion; elsewhere a negative interval becomes 1.
  bool setSwapInterval(int interval) override {
    if (epoxy_has_glx_extension(dpy_, screen_, "GLX_EXT_swap_control")) {
      if (interval < 0 && !epoxy_has_glx_extension(dpy_, screen_, "GLX_EXT_swap_control_tear"))
        interval = 1;
      glXSwapIntervalEXT(dpy_, win_, interval);
      return true;
    }
    if (epoxy_has_glx_extension(dpy_, screen_, "GLX_MESA_swap_control"))
      return glXSwapIntervalMESA(static_cast<unsigned>(interval < 0 ? 1 : interval)) == 0;
    // The SGI call accepts no interval below 1, so a request for 0 falls through to false, and any
    // other request becomes 1.
    if (interval != 0 && epoxy_has_glx_extension(dpy_, screen_, "GLX_SGI_swap_control"))
      return glXSwapIntervalSGI(1) == 0;
    return false;
  }

 private:
  Display* dpy_;
  Window win_;
  GLXContext ctx_;
  int screen_;
};

}  // namespace

std::unique_ptr<GlxContext> makeGlxContext(void* display, unsigned long window, std::string& err) {
  Display* dpy = static_cast<Display*>(display);
  const Window win = static_cast<Window>(window);
  XWindowAttributes wa{};
  if (!dpy || !XGetWindowAttributes(dpy, win, &wa) || !wa.visual) {
    err = "the window cannot be read";
    return nullptr;
  }
  const int screen = XScreenNumberOfScreen(wa.screen);
  const VisualID visual = XVisualIDFromVisual(wa.visual);
  if (!epoxy_has_glx_extension(dpy, screen, "GLX_ARB_create_context_profile")) {
    err = "the display makes no OpenGL core contexts (GLX_ARB_create_context_profile)";
    return nullptr;
  }
  const int want[] = {GLX_X_RENDERABLE,
                      True,
                      GLX_DRAWABLE_TYPE,
                      GLX_WINDOW_BIT,
                      GLX_RENDER_TYPE,
                      GLX_RGBA_BIT,
                      GLX_DOUBLEBUFFER,
                      True,
                      GLX_RED_SIZE,
                      8,
                      GLX_GREEN_SIZE,
                      8,
                      GLX_BLUE_SIZE,
                      8,
                      GLX_DEPTH_SIZE,
                      24,
                      None};
  int count = 0;
  GLXFBConfig* configs = glXChooseFBConfig(dpy, screen, want, &count);
  GLXFBConfig chosen = nullptr;
  // The window's visual was fixed when it was made, and a context of another visual cannot be made
  // current on it. The configurations come best match first, so the first with the right visual is
  // taken.
  for (int i = 0; i < count && !chosen; ++i) {
    if (XVisualInfo* vi = glXGetVisualFromFBConfig(dpy, configs[i])) {
      if (vi->visualid == visual) chosen = configs[i];
      XFree(vi);
    }
  }
  if (configs) XFree(configs);
  if (!chosen) {
    err = "no double-buffered OpenGL configuration with a depth buffer for the window's visual";
    return nullptr;
  }
  const int attrs[] = {GLX_CONTEXT_MAJOR_VERSION_ARB,
                       3,
                       GLX_CONTEXT_MINOR_VERSION_ARB,
                       3,
                       GLX_CONTEXT_PROFILE_MASK_ARB,
                       GLX_CONTEXT_CORE_PROFILE_BIT_ARB,
                       None};
  // X errors arrive late. This sync delivers those of earlier requests to the old handler, and the
  // one after creation brings in its errors before the old handler is restored.
  XSync(dpy, False);
  xErrors = 0;
  auto* previous = XSetErrorHandler(countError);
  GLXContext ctx = glXCreateContextAttribsARB(dpy, chosen, nullptr, True, attrs);
  XSync(dpy, False);
  XSetErrorHandler(previous);
  // A handle alone proves nothing, as the server may have refused the request after the client
  // library returned one.
  if (!ctx || xErrors > 0) {
    if (ctx) glXDestroyContext(dpy, ctx);
    err = "no OpenGL 3.3 core context on the window";
    return nullptr;
  }
  if (!glXMakeCurrent(dpy, win, ctx)) {
    glXDestroyContext(dpy, ctx);
    err = "the OpenGL context cannot be made current on the window";
    return nullptr;
  }
  return std::make_unique<Glx>(dpy, win, ctx, screen);
}

}  // namespace tw
