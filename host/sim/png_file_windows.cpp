// Pictures are a Linux feature of the host (no libpng for mingw, no GL under Wine).
#include "png_file.h"

namespace xpsim::detail {

bool WritePng(const Image&, const std::string& path, std::string& error) {
  error = "cannot write " + path + ": the Windows host writes no pictures";
  return false;
}

}  // namespace xpsim::detail
