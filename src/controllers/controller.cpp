#include "controllers/controller.h"

#include "controllers/unit_config.h"

namespace xpov {

void ModuleController::Attach(uint16_t unitIndex) {
  unitIndex_ = unitIndex;
  Blank();
  ReadInputState();
}

void ModuleController::ReadInputState() {
  // Under the input lock, so a report decoded meanwhile is compared either with the old
  // state or with the new one, never with a mix. The device layer calls the callback
  // after it has let go of its own unit lock, so taking that one inside is safe.
  std::lock_guard<std::mutex> guard(inputLock_);
  readRestingState();
}

void ModuleController::AssignAll(const UnitConfiguration& config) {
  for (int i = 0; i < config.assignmentCount; ++i) {
    const UnitAssignment& a = config.assignments[i];
    AssignFunction(a.key, a.functionId, a.targetUnit, a.targetModel);
  }
}

void ModuleController::Configure(const UnitConfiguration& config) {
  Attach(static_cast<uint16_t>(config.unitIndex));
  AssignAll(config);
  Refresh();
}

}  // namespace xpov
