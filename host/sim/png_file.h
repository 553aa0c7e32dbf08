// PNG files of the host's pictures (libpng).
#pragma once

#include <string>

#include "image.h"

namespace xpsim::detail {

// RGBA, 8 bits a channel; false with error set when the file cannot be written.
bool WritePng(const Image& image, const std::string& path, std::string& error);

}  // namespace xpsim::detail
