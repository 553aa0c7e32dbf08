// Our declarations of the few OpenGL 1.x calls XPOV draws with (immediate mode, inside
// X-Plane's draw callbacks, where X-Plane has made its context current). The names and
// C signatures are OpenGL's, so the plugin binds to the libGL it links; the simulated
// host provides the same symbols and records what is drawn.
#pragma once

extern "C" {

// Primitive modes and the one pixel-store setting used.
enum : unsigned int {
  GL_LINES = 0x0001,
  GL_LINE_STRIP = 0x0003,
  GL_QUADS = 0x0007,
  GL_UNPACK_ALIGNMENT = 0x0CF5,
};
enum : unsigned int { GL_CLIENT_PIXEL_STORE_BIT = 0x00000001 };

void glBegin(unsigned int mode);
void glEnd(void);
void glVertex2i(int x, int y);
void glTexCoord2f(float s, float t);
void glColor4f(float red, float green, float blue, float alpha);
void glColor4fv(const float* rgba);
void glRasterPos2i(int x, int y);
void glBitmap(int width, int height, float xorig, float yorig, float xmove, float ymove,
              const unsigned char* bitmap);
void glPixelStorei(unsigned int pname, int param);
void glPushClientAttrib(unsigned int mask);
void glPopClientAttrib(void);

}  // extern "C"
