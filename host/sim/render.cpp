// The headless OpenGL context: EGL on Mesa's surfaceless platform, a desktop GL
// compatibility context with no config and no surface, drawing into a framebuffer object
// of the frame's size. Everything from Mesa comes through eglGetProcAddress (see render.h).
#include "render.h"

#include <dlfcn.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <vector>

#include "state.h"

namespace xpsim::detail {

namespace {

// Before any thread exists: llvmpipe rasterises on the calling thread (deterministic,
// and no threads of its own for tsan or for the soaks' thread counts), in software
// whatever GPU the machine has, and keeps no shader cache in the user's home.
const bool gMesaSettings = [] {
  // The final 0 keeps a value already in the environment, so a user can still override each of
  // these settings.
  setenv("LP_NUM_THREADS", "0", 0);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
  return true;
}();

// The one GL context and the progress of its frame: requested is set by RequestRenderedFrame and
// used up by BeginRenderedFrame, rendering holds from there to EndRenderedFrame, and last keeps
// the finished picture. tried, ok and why remember the single attempt to open the context.
struct Context {
  bool tried = false;
  bool ok = false;
  std::string why;
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
  PFNEGLMAKECURRENTPROC makeCurrent = nullptr;
  unsigned framebuffer = 0;
  GlApi gl{};
  bool requested = false;
  bool rendering = false;
  Image last;
};

Context& C() {
  static Context* c = new Context;  // lives as long as Mesa's own state does
  return *c;
}

// Only the first name that fails is kept in missing, so the error text names one function even
// when many are absent.
template <typename F>
bool Load(PFNEGLGETPROCADDRESSPROC get, F& slot, const char* name, std::string& missing) {
  slot = reinterpret_cast<F>(get(name));
  if (!slot && missing.empty()) missing = name;
  return slot != nullptr;
}

// Looks up the whole table without stopping at a failure. The caller must pass missing in empty,
// as its emptiness is the result.
bool LoadGl(PFNEGLGETPROCADDRESSPROC get, GlApi& g, std::string& missing) {
#define XPSIM_GL(field, name) Load(get, g.field, name, missing)
  XPSIM_GL(Begin, "glBegin"), XPSIM_GL(End, "glEnd"), XPSIM_GL(Vertex2i, "glVertex2i");
  XPSIM_GL(TexCoord2f, "glTexCoord2f"), XPSIM_GL(Color4f, "glColor4f"), XPSIM_GL(Color4fv, "glColor4fv");
  XPSIM_GL(RasterPos2i, "glRasterPos2i"), XPSIM_GL(Bitmap, "glBitmap"), XPSIM_GL(PixelStorei, "glPixelStorei");
  XPSIM_GL(PushClientAttrib, "glPushClientAttrib"), XPSIM_GL(PopClientAttrib, "glPopClientAttrib");
  XPSIM_GL(Enable, "glEnable"), XPSIM_GL(Disable, "glDisable"), XPSIM_GL(BlendFunc, "glBlendFunc");
  XPSIM_GL(AlphaFunc, "glAlphaFunc"), XPSIM_GL(DepthMask, "glDepthMask"), XPSIM_GL(DepthFunc, "glDepthFunc");
  XPSIM_GL(ActiveTexture, "glActiveTexture"), XPSIM_GL(BindTexture, "glBindTexture");
  XPSIM_GL(TexImage2D, "glTexImage2D"), XPSIM_GL(TexParameteri, "glTexParameteri"), XPSIM_GL(TexEnvi, "glTexEnvi");
  XPSIM_GL(Viewport, "glViewport"), XPSIM_GL(MatrixMode, "glMatrixMode"), XPSIM_GL(LoadIdentity, "glLoadIdentity");
  XPSIM_GL(Ortho, "glOrtho"), XPSIM_GL(ClearColor, "glClearColor"), XPSIM_GL(Clear, "glClear");
  XPSIM_GL(ReadPixels, "glReadPixels"), XPSIM_GL(GenFramebuffers, "glGenFramebuffers");
  XPSIM_GL(BindFramebuffer, "glBindFramebuffer"), XPSIM_GL(GenRenderbuffers, "glGenRenderbuffers");
  XPSIM_GL(BindRenderbuffer, "glBindRenderbuffer"), XPSIM_GL(RenderbufferStorage, "glRenderbufferStorage");
  XPSIM_GL(FramebufferRenderbuffer, "glFramebufferRenderbuffer");
  XPSIM_GL(CheckFramebufferStatus, "glCheckFramebufferStatus");
#undef XPSIM_GL
  return missing.empty();
}

// Returns an empty string on success, otherwise the reason. On success the context is left
// released, with the framebuffer and the host's textures ready; a late failure can leave it
// current, which GlAvailable puts right.
std::string Open(Context& c) {
  // RTLD_LOCAL: EGL's names stay out of the process's global scope.
  void* lib = dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL);
  if (!lib) return std::string("cannot load libEGL.so.1 (") + dlerror() + ")";
  auto get = reinterpret_cast<PFNEGLGETPROCADDRESSPROC>(dlsym(lib, "eglGetProcAddress"));
  if (!get) return "libEGL.so.1 has no eglGetProcAddress";
  auto platformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(get("eglGetPlatformDisplayEXT"));
  auto initialize = reinterpret_cast<PFNEGLINITIALIZEPROC>(get("eglInitialize"));
  auto bindApi = reinterpret_cast<PFNEGLBINDAPIPROC>(get("eglBindAPI"));
  auto createContext = reinterpret_cast<PFNEGLCREATECONTEXTPROC>(get("eglCreateContext"));
  auto queryString = reinterpret_cast<PFNEGLQUERYSTRINGPROC>(get("eglQueryString"));
  c.makeCurrent = reinterpret_cast<PFNEGLMAKECURRENTPROC>(get("eglMakeCurrent"));
  if (!platformDisplay || !initialize || !bindApi || !createContext || !queryString || !c.makeCurrent)
    return "EGL lacks eglGetPlatformDisplayEXT or a core function";
  c.display = platformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  EGLint major = 0, minor = 0;
  if (c.display == EGL_NO_DISPLAY || !initialize(c.display, &major, &minor))
    return "no EGL display on the surfaceless platform (EGL_MESA_platform_surfaceless)";
  const char* extensions = queryString(c.display, EGL_EXTENSIONS);
  const std::string ext = extensions ? extensions : "";
  // Both extensions are relied on below: the context is created with EGL_NO_CONFIG_KHR and made
  // current with EGL_NO_SURFACE.
  if (ext.find("EGL_KHR_surfaceless_context") == std::string::npos ||
      ext.find("EGL_KHR_no_config_context") == std::string::npos)
    return "EGL has no surfaceless, config-less contexts";
  // EGL creates OpenGL ES contexts unless told otherwise, so this has to come before
  // createContext.
  if (!bindApi(EGL_OPENGL_API)) return "EGL cannot bind desktop OpenGL";
  // The host's painting uses glBegin, the matrix stack and the alpha test, which a core profile no
  // longer has.
  const EGLint attributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                               EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
  c.context = createContext(c.display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
  if (c.context == EGL_NO_CONTEXT) return "EGL gives no OpenGL compatibility context";
  if (!c.makeCurrent(c.display, EGL_NO_SURFACE, EGL_NO_SURFACE, c.context))
    return "the OpenGL context cannot be made current";
  std::string missing;
  if (!LoadGl(get, c.gl, missing)) return "OpenGL lacks " + missing;
  const GlApi& gl = c.gl;
  // Without a surface there is no default framebuffer to draw into, so the frame gets its own
  // colour and depth buffers.
  unsigned buffers[2] = {};
  gl.GenFramebuffers(1, &c.framebuffer);
  gl.BindFramebuffer(gl::kFramebuffer, c.framebuffer);
  gl.GenRenderbuffers(2, buffers);
  gl.BindRenderbuffer(gl::kRenderbuffer, buffers[0]);
  gl.RenderbufferStorage(gl::kRenderbuffer, gl::kRgba8, kFrameWidth, kFrameHeight);
  gl.FramebufferRenderbuffer(gl::kFramebuffer, gl::kColorAttachment0, gl::kRenderbuffer, buffers[0]);
  gl.BindRenderbuffer(gl::kRenderbuffer, buffers[1]);
  gl.RenderbufferStorage(gl::kRenderbuffer, gl::kDepthComponent24, kFrameWidth, kFrameHeight);
  gl.FramebufferRenderbuffer(gl::kFramebuffer, gl::kDepthAttachment, gl::kRenderbuffer, buffers[1]);
  if (gl.CheckFramebufferStatus(gl::kFramebuffer) != gl::kFramebufferComplete)
    return "the frame's framebuffer is incomplete";
  // This needs the context current and c.gl filled, because the uploads go through Gl().
  MakeHostTextures();
  c.makeCurrent(c.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  return {};
}

}  // namespace

// Opens the context on the first call only. A failure is remembered as well, so later calls return
// the same answer and reason without a new attempt or a second note.
bool GlAvailable(std::string* why) {
  Context& c = C();
  if (!c.tried) {
    c.tried = true;
    c.why = Open(c);
    c.ok = c.why.empty();
    // Open can fail after it has made the context current, for instance on a missing GL function.
    if (!c.ok && c.context != EGL_NO_CONTEXT)
      c.makeCurrent(c.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (!c.ok)  // a note, not a warning: recording goes on without pictures
      std::cerr << "xpsim: no OpenGL, frames are recorded but not drawn: " << c.why << "\n";
  }
  if (why) *why = c.why;
  return c.ok;
}

// The entries can be called only after GlAvailable has returned true, and they act on the context
// only while it is current.
const GlApi& Gl() { return C().gl; }

void RequestRenderedFrame() { C().requested = true; }

bool Live() { return C().rendering && S().drawing; }

// The reference stays valid, but the picture behind it changes with the next EndRenderedFrame or
// ForgetLastFrame.
const Image& LastFrame() { return C().last; }

// Drops a pending request too, so a frame asked for earlier is not drawn afterwards.
void ForgetLastFrame() {
  C().requested = false;
  C().last = Image{};
}

// When this returns true the context stays current until EndRenderedFrame reads the picture and
// releases it. False means that the frame is not drawn.
bool BeginRenderedFrame() {
  Context& c = C();
  if (!c.requested) return false;
  // The request is used up even if the steps below fail, so one request leads to at most one
  // attempt.
  c.requested = false;
  if (!GlAvailable()) return false;
  if (!c.makeCurrent(c.display, EGL_NO_SURFACE, EGL_NO_SURFACE, c.context)) return false;
  const GlApi& gl = c.gl;
  gl.BindFramebuffer(gl::kFramebuffer, c.framebuffer);
  gl.Viewport(0, 0, kFrameWidth, kFrameHeight);
  gl.MatrixMode(gl::kProjection);
  gl.LoadIdentity();
  // One unit is one pixel with the origin at the bottom left, so the integer coordinates given to
  // glVertex2i are pixel edges.
  gl.Ortho(0, kFrameWidth, 0, kFrameHeight, -1, 1);
  gl.MatrixMode(gl::kModelview);
  gl.LoadIdentity();
  gl.PixelStorei(gl::kUnpackAlignment, 4);
  PaintScenery();
  // GL takes up the state the record holds from earlier frames.
  Graphics& g = S().graphics;
  if (g.rasterValid) {
    // GL stores the current colour with the raster position when that is set, so the colour goes
    // first. The position also passes through the matrices, which must be in place by now.
    gl.Color4fv(g.rasterColor);
    gl.RasterPos2i(g.rasterX, g.rasterY);
  }
  gl.PixelStorei(gl::kUnpackAlignment, g.unpackAlignment);
  ApplyRecordedState();
  c.rendering = true;
  return true;
}

void EndRenderedFrame() {
  Context& c = C();
  // Makes the call harmless when BeginRenderedFrame returned false or was not called.
  if (!c.rendering) return;
  c.rendering = false;
  const GlApi& gl = c.gl;
  std::vector<uint8_t> rows(size_t(kFrameWidth) * kFrameHeight * 4);
  gl.PixelStorei(gl::kPackAlignment, 4);
  gl.ReadPixels(0, 0, kFrameWidth, kFrameHeight, gl::kRgba, gl::kUnsignedByte, rows.data());
  // GL's first row is the bottom one.
  Image frame(kFrameWidth, kFrameHeight);
  const size_t stride = size_t(kFrameWidth) * 4;
  // The copy turns the rows over: row 0 of the image comes from GL row kFrameHeight - 1, so the
  // stored picture starts at the top.
  for (int y = 0; y < kFrameHeight; ++y)
    std::copy_n(&rows[size_t(kFrameHeight - 1 - y) * stride], stride, &frame.pixels[size_t(y) * stride]);
  // A screen has no transparency: what blending left in the alpha channel is dropped.
  for (size_t i = 3; i < frame.pixels.size(); i += 4) frame.pixels[i] = 255;
  c.last = std::move(frame);
  c.makeCurrent(c.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

// Brings GL to the state kept in S().graphics. The painting functions set up their own state and
// call this at the end, so a value they change and this does not restore would leak into later
// drawing.
void ApplyRecordedState() {
  const GlApi& gl = Gl();
  const Graphics& g = S().graphics;
  auto set = [&](unsigned cap, bool on) { on ? gl.Enable(cap) : gl.Disable(cap); };
  set(gl::kFog, g.state[0] != 0);
  // state[1] is the number of texture units switched on, counted from unit 0: with 2, units 3 and
  // 2 go off and 1 and 0 on. Counting down leaves unit 0 active for the code that follows.
  for (int unit = 3; unit >= 0; --unit) {
    gl.ActiveTexture(gl::kTexture0 + unsigned(unit));
    set(gl::kTexture2D, unit < g.state[1]);
    // A negative recorded name binds texture 0, that is, no texture.
    gl.BindTexture(gl::kTexture2D, unsigned(std::max(0, g.boundTexture[unit])));
  }
  set(gl::kLighting, g.state[2] != 0);
  // PaintString raises the threshold to 0.5, so it is put back here even when the test itself ends
  // up off.
  gl.AlphaFunc(gl::kGreater, 0.0f);
  set(gl::kAlphaTest, g.state[3] != 0);
  gl.BlendFunc(gl::kSrcAlpha, gl::kOneMinusSrcAlpha);
  set(gl::kBlend, g.state[4] != 0);
  gl.DepthFunc(gl::kLequal);
  set(gl::kDepthTest, g.state[5] != 0);
  gl.DepthMask(g.state[6] != 0);
  // The painting functions change the current colour as they draw, so the recorded one is set
  // again.
  gl.Color4fv(g.color);
  gl.TexCoord2f(g.texCoord[0], g.texCoord[1]);
}

}  // namespace xpsim::detail
