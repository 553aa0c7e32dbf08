// OV-B4 on the virtual bus: two-byte input report (buttons in byte 1), LEDs in report 2.
// Included inside the host's model table file, where its types are.
#pragma once

constexpr OutputReport kB4Out[] = {{2, 2, U::Leds}};

// name, token, pid, input length, knobs, bits (bytes, at), levers, initial feature,
// outputs, brightness id.
#define XPSIM_EXTRA_MODEL_SPECS \
  {"OV-B4", "ovb4", 0x210, 2, KnobKind::None, 0, 0, nullptr, 1, 1, 0, 0, 0, 0, 0, OUTS(kB4Out), 0},
