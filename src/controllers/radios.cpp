#include "controllers/radios.h"

namespace xpov {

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
