#include "controllers/gear_throttle.h"

#include "controllers/collections.h"
#include "controllers/unit_config.h"

namespace xpov {

void OVGTWController::Configure(const UnitConfiguration& config) {
  Attach(static_cast<uint16_t>(config.unitIndex));
  AssignAll(config);
  SetWheelGain(static_cast<int>(config.Number("WHEEL_GAIN")));
  Refresh();
}

void OVTL6Controller::Configure(const UnitConfiguration& config) {
  Attach(static_cast<uint16_t>(config.unitIndex));
  AssignAll(config);
  SetThrottleSettings(config.Number("THROTTLE_REVERSE"), config.Number("THROTTLE_BETA"),
                      config.Number("REVERSER_POWER"));
  Refresh();
}

void ReapplyAllLeverFunctions() {
  const int n = ControllerCount(kModelTL6);
  for (int unit = 0; unit < n; ++unit)
    if (auto* quadrant = static_cast<OVTL6Controller*>(FindController(kModelTL6, unit)))
      quadrant->ReapplyLeverFunctions();
}

}  // namespace xpov
