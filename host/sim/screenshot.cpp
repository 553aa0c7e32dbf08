// The test API of rendered frames, and screenshots: the frame with the modules' faces.
#include <algorithm>

#include "../vbus/faces.h"
#include "png_file.h"
#include "render.h"
#include "state.h"

namespace xpsim {
using namespace detail;

namespace {

Frame ToFrame(const Image& image) {
  Frame f;
  f.width = image.width;
  f.height = image.height;
  f.rgba = image.pixels;
  return f;
}

}  // namespace

bool RenderingAvailable(std::string* why) { return GlAvailable(why); }

Frame RenderFrame() {
  RequestRenderedFrame();
  RunFrames(1);
  return LastRenderedFrame();
}

Frame LastRenderedFrame() { return ToFrame(LastFrame()); }

bool WriteScreenshot(const std::string& path, std::string& error) {
  const Image& frame = LastFrame();
  if (frame.Empty()) {
    std::string why;
    error = GlAvailable(&why) ? "no frame was rendered" : "no OpenGL: " + why;
    return false;
  }
  const Image faces = vbus::DrawModuleFaces(frame.width);
  if (faces.Empty()) return WritePng(frame, path, error);
  // The faces below the frame, on the colour of the panel they sit on.
  Image shot(std::max(frame.width, faces.width), frame.height + faces.height, {40, 44, 48, 255});
  auto paste = [&shot](const Image& part, int top) {
    for (int y = 0; y < part.height; ++y)
      std::copy_n(&part.pixels[size_t(y) * size_t(part.width) * 4], size_t(part.width) * 4,
                  &shot.pixels[(size_t(top + y) * size_t(shot.width)) * 4]);
  };
  paste(frame, 0);
  paste(faces, frame.height);
  return WritePng(shot, path, error);
}

Rgba8 InterfaceTexel(int s, int t) {
  static const Image texels = GeneralInterfaceTexels();
  const Rgba c = texels.At(s, t);
  return {c.r, c.g, c.b, c.a};
}

}  // namespace xpsim
