// The virtual modules drawn as small panels, for screenshots: each plugged unit's displays
// (the glyphs it was last sent), LEDs, buttons, switches and levers, labelled with its name.
#pragma once

#include "image.h"

namespace xpsim::vbus {

// Every unit in plugging order, laid out in rows no wider than width. Empty when no unit is
// plugged.
detail::Image DrawModuleFaces(int width);

}  // namespace xpsim::vbus
