// Bytes on the wire: the reports the layer sends, the input reports and feature reports it
// decodes. Every decoder reads fixed positions of a buffer of the model's inputBytes.
#pragma once

#include <cstdint>

#include "device/glyphs.h"
#include "device/models.h"

namespace xpov::device {

// One feature report to send: id in bytes[0], length counting it. Fixed size, so a Set
// operation never allocates.
struct Report {
  static constexpr int kMax = 16;
  uint8_t length = 0;
  uint8_t bytes[kMax] = {};

  uint8_t id() const { return bytes[0]; }
};

// Report `id` of 1 + 2 * positions bytes with the alphanumeric glyphs of text.
Report AlphaReport(uint8_t id, const char* text, int positions);
// Report `id` of 1 + positions bytes with the seven-segment glyphs of text.
Report SegmentReport(uint8_t id, const char* text, int positions, Glyphs style);
// Two-byte report: id, value.
Report ByteReport(uint8_t id, uint8_t value);
// Two-byte brightness report: id, level AND 0x0F.
Report BrightnessReport(uint8_t id, int32_t level);

// The reports of a model's outputs (its ModelInfo columns).
Report LedReport(const LedOutput& leds, uint8_t bits);
Report DisplayReport(const DisplayOutput& display, const char* text);

// The model's input record in words, as its fields column says ("counts +1 -2 buttons 05"),
// cut to fit out (size bytes, at least 1).
void DescribeInput(const ModelInfo& model, const void* record, char* out, int size);

}  // namespace xpov::device
