/*
 * Decodes a B4 report: byte 1 of 0xF5 gives buttons 0x05.
 */
#include "demo_model/device.h"

namespace xpov::device {

void DecodeB4(const uint8_t* in, void* record) {
  static_cast<OVDev_B4Input*>(record)->buttons = static_cast<uint8_t>(in[1] & 0x0F);
}

}  // namespace xpov::device
