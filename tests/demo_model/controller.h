// OV-B4's controller and its row: four buttons, keys "Function1" to "Function4", each
// button's LED lit while its binding's state is on.
#pragma once

#include <cstdint>

#include "bindings/switch_binding.h"
#include "controllers/controller.h"
#include "controllers/model_table.h"
#include "demo_model/device.h"

namespace xpov::demo {

class OVB4Controller : public ModuleController {
 public:
  static constexpr int kButtons = 4;

  explicit OVB4Controller(uint16_t unitIndex) : ModuleController(unitIndex) {}
  void Refresh() override;
  int DecodeReport(const uint8_t* record, ControlChange* changes, int capacity) override;
  void Blank() override;
  void HandleControl(int control, int value) override;
  void Update() override;
  void AssignFunction(char key, int functionId, int targetUnit, int targetModel) override;

  uint8_t buttonBits() const { return bits_; }

 protected:
  void readRestingState() override;

 private:
  SwitchBinding bindings_[kButtons];
  uint8_t bits_ = 0;
  int ledBits_ = -1;  // -1: nothing sent since Blank
};

inline constexpr UnitKey kB4Keys[] = {{'1', "", RadioTargetRule::Parsed},
                                      {'2', "", RadioTargetRule::Parsed},
                                      {'3', "", RadioTargetRule::Parsed},
                                      {'4', "", RadioTargetRule::Parsed}};

}  // namespace xpov::demo

// model, keys, numbers, load rank, list rank, overlay label and rank, factory.
#define XPOV_EXTRA_CONTROLLER_ROWS                                                  \
  {XPOV_MODEL(OVDEV_MODEL_B4), XPOV_KEYS(demo::kB4Keys), XPOV_NONE, 10, 10, nullptr, 0, \
   Make<demo::OVB4Controller>},
