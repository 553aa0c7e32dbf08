/*
 * Writes an in-memory RGBA picture to a PNG file through libpng, reporting failure by a false
 * result and an error text. The file and the libpng structures are released on one shared path,
 * whether the encoding succeeded or not.
 */
#include "png_file.h"

#include <png.h>

#include <cstdio>
#include <vector>

namespace xpsim::detail {

bool WritePng(const Image& image, const std::string& path, std::string& error) {
  if (image.Empty()) {
    error = "no picture to write";
    return false;
  }
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    error = "cannot write " + path;
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::vector<png_bytep> rows(static_cast<size_t>(image.height));
  // The rows point straight into the image's pixels, four bytes to a pixel. The vector is filled
  // before setjmp, so a longjmp skips no destructor.
  for (int y = 0; y < image.height; ++y)
    rows[size_t(y)] = const_cast<png_bytep>(&image.pixels[size_t(y) * size_t(image.width) * 4]);
  // libpng reports its errors by longjmp: nothing here needs unwinding.
  volatile bool ok = false;
  if (!png || !info) {
  } else if (setjmp(png_jmpbuf(png))) {
    ok = false;
  } else {
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    ok = true;
  }
  png_destroy_write_struct(&png, &info);
  // Buffered bytes may reach the disk only here, so a failed close counts as a failed write.
  const bool closed = std::fclose(file) == 0;
  if (!closed || !ok) error = "cannot write " + path;
  return closed && ok;
}

}  // namespace xpsim::detail
