// What each virtual module model looks like on the wire: its ids, where its controls sit in
// its input report, which feature reports it answers and which ones it accepts.
#pragma once

#include <cstdint>
#include <string_view>

#include "xpsim/vbus.h"

namespace xpsim::vbus {

enum class KnobKind { None, Signed8, Nibble };
enum class OutputUse { Leds, Brightness, Display };

// A feature report the module accepts (exactly this id and length) and what it means.
struct OutputReport {
  uint8_t id = 0;
  int length = 0;
  OutputUse use = OutputUse::Leds;
  const char* display = nullptr;  // display name, for OutputUse::Display
  DisplayKind kind = DisplayKind::Segments;
  int positions = 0;
};

struct ModelSpec {
  const char* name;   // "OV-B8"
  const char* token;  // "ovb8", used in default paths
  uint16_t productId;
  int inputLength;  // report id byte included
  // Rotary controls: count and first byte in the input report.
  KnobKind knobKind;
  int knobs;
  int knobAt;
  const char* knobNames;  // one letter per knob besides "1".."n", or null
  // Button or switch bytes: count and first byte in the input report.
  int bitBytes;
  int bitsAt;
  // Levers (OV-TL6): count and first byte.
  int levers;
  int leversAt;
  // The feature report read when the plugin opens the unit: id, length and where the
  // button/switch bytes go in it (0: nowhere). id 0: none.
  uint8_t initialId;
  int initialLength;
  int initialBitsAt;
  const OutputReport* outputs;
  int outputCount;
  uint8_t brightnessId;  // 0 when the model has no brightness report
};

const ModelSpec* FindModel(std::string_view name);  // ignores case and dashes
const ModelSpec& ForeignModel();                   // a device of another kind
const OutputReport* FindOutput(const ModelSpec& model, uint8_t id);
const OutputReport* FindDisplay(const ModelSpec& model, std::string_view display);

}  // namespace xpsim::vbus
