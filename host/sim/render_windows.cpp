// No headless OpenGL under Wine (nor on a Windows test machine without a display): the
// Windows host records the plugin's GL calls as the Linux one does without a context, and
// draws no pictures.
#include <iostream>

#include "render.h"

namespace xpsim::detail {

namespace {
const char kWhy[] = "the Windows host has no headless OpenGL";
}

bool GlAvailable(std::string* why) {
  static const bool said = (std::cerr << "xpsim: no OpenGL, frames are recorded but not drawn: " << kWhy
                                      << "\n",
                            true);
  (void)said;
  if (why) *why = kWhy;
  return false;
}

const GlApi& Gl() {
  static const GlApi none{};
  return none;
}

void RequestRenderedFrame() {}
bool BeginRenderedFrame() { return false; }
void EndRenderedFrame() {}

const Image& LastFrame() {
  static const Image none;
  return none;
}

void ForgetLastFrame() {}
bool Live() { return false; }
void ApplyRecordedState() {}

}  // namespace xpsim::detail
