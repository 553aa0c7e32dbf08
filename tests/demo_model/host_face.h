// OV-B4's face in the host's pictures: four buttons with their LEDs. Included inside the
// host's face table file, where its types are.
#pragma once

constexpr Block kB4[] = {{0, P::Buttons, nullptr, 1, 4, true}};

#define XPSIM_EXTRA_FACES {"OV-B4", kPanelLit, BLOCKS(kB4)},
