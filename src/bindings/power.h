// The electrical power test that gates every module's displays and lights.
#pragma once

namespace xpov {

// True while the aircraft's electrical system can light the panel: battery volts, or a
// running turbine's generator. Display modules pass requireAvionics = true so they also go
// dark while the avionics switch is off; LED-only panels pass false.
bool isPanelPowered(bool requireAvionics);

// Drops the dataref handles the test found, so the next call looks them up again, and
// empties the shared source table with them (after a host restart or in tests that switch
// simulators: every handle is gone).
void forgetPowerDatarefs();

}  // namespace xpov
