// The small status window shown for a few seconds after start.
#pragma once

namespace xpov {

// Banner shown once every unit's configuration is loaded.
extern const char* const kBanner;

void CreateStatusOverlay();
void DestroyStatusOverlay();  // at most once; safe when already gone

}  // namespace xpov
