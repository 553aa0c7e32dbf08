// OV-B4, a model made up to show what a new model takes; it ships nowhere. Four push
// buttons with one LED each. Its device part: code, ids, record, decoder and row.
#pragma once

#include <cstdint>

#include "device/ovdev.h"

constexpr int32_t OVDEV_MODEL_B4 = 13;
constexpr uint16_t OVDEV_PRODUCT_B4 = 0x210;
constexpr int32_t OVDEV_SLOTS_B4 = 4;

#pragma pack(push, 1)
struct OVDev_B4Input {
  uint8_t buttons;  // buttons 1 to 4 in bits 0 to 3
};
#pragma pack(pop)

namespace xpov::device {
// Report byte 1, its low four bits.
void DecodeB4(const uint8_t* in, void* record);
}  // namespace xpov::device

// code, token, name, product, slots, hot-plug slots, writer, paced, input bytes, record,
// decoder, no initial feature; LEDs in report 2, no brightness, no displays; the buttons.
#define XPOV_EXTRA_DEVICE_ROWS                                                              \
  {OVDEV_MODEL_B4, "OVB4", "OV-B4", OVDEV_PRODUCT_B4, OVDEV_SLOTS_B4, OVDEV_SLOTS_B4,      \
   WriterKind::kShared, false, 2, sizeof(OVDev_B4Input), DecodeB4, 0, 0, nullptr, {2, 0}, \
   {0, 0}, {}, {{"buttons", 0, 1, FieldKind::kBits}}},
