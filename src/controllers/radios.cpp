#include "controllers/radios.h"

#include "bindings/catalogue.h"
#include "controllers/unit_config.h"

namespace xpov {

void OVR1Controller::Configure(const UnitConfiguration& config) {
  const int id = config.assignmentCount > 0 ? config.assignments[0].functionId : NADA;
  if (id == NADA) return;
  Attach(static_cast<uint16_t>(config.unitIndex));
  SelectFunction(id);
  Refresh();
}

void OVR8Controller::Configure(const UnitConfiguration& config) {
  Attach(static_cast<uint16_t>(config.unitIndex));
  int modes[kModes] = {};
  for (int i = 0; i < config.assignmentCount && i < kModes; ++i)
    modes[i] = config.assignments[i].functionId;
  SelectFunction(SetModeFunctions(modes));
  Refresh();
}

int OVR8Controller::SetModeFunctions(const int functions[kModes]) {
  for (int i = 0; i < kModes; ++i) modeFunctions_[i] = functions[i];
  if (currentMode_ < 0 || currentMode_ >= kModes) currentMode_ = 0;
  if (modeFunctions_[currentMode_] == 0) {
    int mode = currentMode_;
    for (int step = 1; step < kModes; ++step) {
      const int next = (currentMode_ + step) % kModes;
      if (modeFunctions_[next] != 0) {
        mode = next;
        break;
      }
    }
    currentMode_ = modeFunctions_[mode] != 0 ? mode : 0;
  }
  return modeFunctions_[currentMode_];
}

}  // namespace xpov
