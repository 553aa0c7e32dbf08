// Real OpenGL for the simulated X-Plane: a headless context (EGL, Mesa), made current only
// for the frames a test or a scenario asks to see. The plugin's GL calls are recorded as
// ever (graphics.cpp) and, in such a frame, forwarded to Mesa's functions; the host's own
// drawing (text, dark boxes, elements, windows) paints here in its own plain style.
//
// Mesa's functions are looked up through eglGetProcAddress, never linked by name: libxpsim
// exports glBegin & co itself, so a name lookup would find our own.
#pragma once

#include <string>

#include "image.h"

namespace xpsim::detail {

// Mesa's entry points, with OpenGL's C types spelled out (no GL headers here: their macros
// clash with the plugin's declarations in sdk/gl.h).
struct GlApi {
  void (*Begin)(unsigned);
  void (*End)();
  void (*Vertex2i)(int, int);
  void (*TexCoord2f)(float, float);
  void (*Color4f)(float, float, float, float);
  void (*Color4fv)(const float*);
  void (*RasterPos2i)(int, int);
  void (*Bitmap)(int, int, float, float, float, float, const unsigned char*);
  void (*PixelStorei)(unsigned, int);
  void (*PushClientAttrib)(unsigned);
  void (*PopClientAttrib)();
  void (*Enable)(unsigned);
  void (*Disable)(unsigned);
  void (*BlendFunc)(unsigned, unsigned);
  void (*AlphaFunc)(unsigned, float);
  void (*DepthMask)(unsigned char);
  void (*DepthFunc)(unsigned);
  void (*ActiveTexture)(unsigned);
  void (*BindTexture)(unsigned, unsigned);
  void (*TexImage2D)(unsigned, int, int, int, int, int, unsigned, unsigned, const void*);
  void (*TexParameteri)(unsigned, unsigned, int);
  void (*TexEnvi)(unsigned, unsigned, int);
  void (*Viewport)(int, int, int, int);
  void (*MatrixMode)(unsigned);
  void (*LoadIdentity)();
  void (*Ortho)(double, double, double, double, double, double);
  void (*ClearColor)(float, float, float, float);
  void (*Clear)(unsigned);
  void (*ReadPixels)(int, int, int, int, unsigned, unsigned, void*);
  void (*GenFramebuffers)(int, unsigned*);
  void (*BindFramebuffer)(unsigned, unsigned);
  void (*GenRenderbuffers)(int, unsigned*);
  void (*BindRenderbuffer)(unsigned, unsigned);
  void (*RenderbufferStorage)(unsigned, unsigned, int, int);
  void (*FramebufferRenderbuffer)(unsigned, unsigned, unsigned, unsigned);
  unsigned (*CheckFramebufferStatus)(unsigned);
};

// The frame's size: X-Plane's coordinates, origin bottom left, one unit a pixel.
constexpr int kFrameWidth = 1024;
constexpr int kFrameHeight = 768;

// The few GL enumerants the host uses itself.
namespace gl {
constexpr unsigned kTexture2D = 0x0DE1, kBlend = 0x0BE2, kAlphaTest = 0x0BC0, kDepthTest = 0x0B71,
                   kFog = 0x0B60, kLighting = 0x0B50, kTexture0 = 0x84C0, kSrcAlpha = 0x0302,
                   kOneMinusSrcAlpha = 0x0303, kGreater = 0x0204, kLequal = 0x0203, kQuads = 0x0007,
                   kRgba = 0x1908, kUnsignedByte = 0x1401, kNearest = 0x2600, kTexMinFilter = 0x2801,
                   kTexMagFilter = 0x2800, kTexWrapS = 0x2802, kTexWrapT = 0x2803, kClamp = 0x812F,
                   kTextureEnv = 0x2300, kTextureEnvMode = 0x2200, kModulate = 0x2100,
                   kProjection = 0x1701, kModelview = 0x1700, kColorBufferBit = 0x4000,
                   kDepthBufferBit = 0x0100, kUnpackAlignment = 0x0CF5, kPackAlignment = 0x0D05,
                   kFramebuffer = 0x8D40, kRenderbuffer = 0x8D41, kRgba8 = 0x8058,
                   kDepthComponent24 = 0x81A6, kColorAttachment0 = 0x8CE0, kDepthAttachment = 0x8D00,
                   kFramebufferComplete = 0x8CD5;
}

// Whether GL can be had at all; the first call tries (once per process) and, when it
// cannot, says why on stderr once. why gets the reason.
bool GlAvailable(std::string* why = nullptr);
const GlApi& Gl();

// The next frame (RunFrame) draws for real.
void RequestRenderedFrame();
// Inside DrawWindows: true when this frame renders (context current, frame cleared).
bool BeginRenderedFrame();
void EndRenderedFrame();  // reads the frame back into LastFrame, releases the context
const Image& LastFrame();  // top row first; empty before any rendered frame
void ForgetLastFrame();

// The plugin's GL calls go on to Mesa now: a rendered frame's draw callback is running.
bool Live();

// GL state from the recorded graphics state (graphics.cpp), as XPLMSetGraphicsState and
// XPLMBindTexture2d set it, and the current colour; after the host's own drawing.
void ApplyRecordedState();

// With the context current: the host's textures (once), and the scenery behind the
// windows at the start of a rendered frame.
void MakeHostTextures();
void PaintScenery();

// The host's own drawing, in GL; each leaves GL in the state the record says it leaves.
void PaintString(const float rgb[3], int x, int y, const char* text, int advance);
void PaintDarkBox(int left, int top, int right, int bottom);
void PaintElement(int x1, int y1, int x2, int y2, int style, int lit);
void PaintWindow(int x1, int y1, int x2, int y2, int style);
// Parts of the standard widgets no element stands for (not recorded).
void PaintCloseBox(int left, int bottom, int right, int top, bool pressed);
void PaintSliderThumb(int left, int bottom, int right, int top);

// The interface texture (512 by 512, row 0 at t = 0) the host binds for
// xplm_Tex_GeneralInterface: grey bevelled frames where X-Plane's has its popup frames,
// light above and left, dark below and right. The outermost two by two texels of each
// corner have a grey of their own, a step off the edges beside them, so that a test can
// tell which corner landed where while a picture shows plain bevels.
Image GeneralInterfaceTexels();
struct FrameColors {
  Rgba topLeft, topRight, bottomRight, bottomLeft, light, dark, fill;
};
constexpr FrameColors kButtonFrame{{164, 170, 176, 255}, {104, 110, 116, 255}, {36, 40, 44, 255},
                                   {96, 102, 108, 255},  {150, 156, 162, 255}, {46, 50, 54, 255},
                                   {78, 86, 92, 255}};
constexpr FrameColors kMenuFrame{{134, 140, 144, 255}, {86, 90, 94, 255}, {22, 24, 26, 255},
                                 {78, 82, 86, 255},    {120, 126, 130, 255}, {30, 32, 34, 255},
                                 {52, 58, 62, 255}};
constexpr Rgba kUnusedTexel{255, 0, 255, 255};  // texels no popup should ever show

}  // namespace xpsim::detail
