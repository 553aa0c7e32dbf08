// The electrical power test that gates every module's displays and lights.
#pragma once

#include <cstdint>

#include "bindings/sources.h"

namespace xpov {

namespace power_detail {

// The test's answers in one source pass (until a write moves the pass on). Main thread.
struct PowerMemo {
  uint32_t pass = 0;
  int known[2] = {-1, -1};  // per requireAvionics: -1 not asked yet, else 0/1
};
extern PowerMemo gPowerMemo;

bool isPanelPoweredSlow(bool requireAvionics);

}  // namespace power_detail

// True while the aircraft's electrical system can light the panel: battery volts, or a
// running turbine's generator. Display modules pass requireAvionics = true so they also go
// dark while the avionics switch is off; LED-only panels pass false. Within one source
// pass the answer is worked out once per argument: every unit after the first takes it.
inline bool isPanelPowered(bool requireAvionics) {
  const power_detail::PowerMemo& m = power_detail::gPowerMemo;
  const int known = m.known[requireAvionics ? 1 : 0];
  if (known >= 0 && m.pass != 0 && m.pass == currentSourcePass()) return known == 1;
  return power_detail::isPanelPoweredSlow(requireAvionics);
}

// Drops the dataref handles the test found, so the next call looks them up again, and
// empties the shared source table with them (after a host restart or in tests that switch
// simulators: every handle is gone).
void forgetPowerDatarefs();

}  // namespace xpov
