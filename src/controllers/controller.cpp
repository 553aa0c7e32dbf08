#include "controllers/controller.h"

#include <cstdio>
#include <cstring>

#include "bindings/custom_binding.h"
#include "controllers/unit_config.h"
#include "settings/unit_settings.h"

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
    if (a.custom[0] == '\0') {
      AssignFunction(a.key, a.functionId, a.targetUnit, a.targetModel);
      continue;
    }
    AssignCustomOf(config, i);
  }
}

void ModuleController::AssignCustomOf(const UnitConfiguration& config, int i) {
  const UnitAssignment& a = config.assignments[i];
  char where[48];
  UnitSectionName(config.modelCode, config.unitIndex, where, sizeof where);
  const size_t n = strlen(where);
  const char keyText[2] = {a.key, '\0'};
  snprintf(where + n, sizeof where - n, " Function%s", keyText);
  AssignCustom(a.key, a.custom, where);
}

void ModuleController::BindCustomSwitch(SwitchBinding& b, CustomControl control,
                                        const char* value, const char* where) {
  char why[kCustomErrorSize];
  if (!bindCustomSwitch(value, control, &b, why)) LogCustomTargetProblem(where, value, why);
}

DisplayValue* ModuleController::BindCustomKnob(DisplayValue& own, CustomControl control,
                                               const char* value, const char* where) {
  char why[kCustomErrorSize];
  if (bindCustomKnob(value, control, &own, why)) return &own;
  LogCustomTargetProblem(where, value, why);
  return nullptr;
}

void ModuleController::AssignCustom(char key, const char* value, const char* where) {
  AssignFunction(key, NADA, -1, -1);
  LogCustomTargetProblem(where, value, "this control takes no custom target");
}

void ModuleController::Configure(const UnitConfiguration& config) {
  Attach(static_cast<uint16_t>(config.unitIndex));
  AssignAll(config);
  // Must come last: it redraws what Attach blanked, from the new bindings.
  Refresh();
}

}  // namespace xpov
