/*
 * Carries a unit's settings through to its outputs using the model's own Blank, AssignFunction and
 * Refresh.
 */
#include "controllers/controller.h"

#include "controllers/unit_config.h"

namespace xpov {

void ModuleController::Attach(uint16_t unitIndex) {
  unitIndex_ = unitIndex;
  // Blanks go out to unitIndex_, so the new index must be stored first.
  Blank();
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
  // Must come last: it redraws what Attach blanked, from the new bindings.
  Refresh();
}

}  // namespace xpov
