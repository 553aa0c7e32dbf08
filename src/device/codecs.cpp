/*
 * Converts between report bytes and the values used above them. The report builders return a
 * Report by value: the id first, then LED bits, a brightness level or glyphs made by the encoders
 * of device/glyphs.h. The decoders fill a caller's record from an input report or, in the Feature
 * variants, from a feature report, whose layout can differ for the same model. They take their
 * data from byte 1 on and never look at byte 0. Records travel as void*, so decoder, record type
 * and ModelInfo must belong to the same model; DescribeInput reads a record through the model's
 * field table.
 */
#include "device/codecs.h"

#include <cstdio>
#include <cstring>

#include "device/ovdev.h"

namespace xpov::device {
namespace {

// Goes through int8_t so that the top bit becomes the sign: 0xFF gives -1 and 0x80 gives -128, not
// 255 and 128.
int16_t Signed(uint8_t b) { return static_cast<int16_t>(static_cast<int8_t>(b)); }

// Signed 4-bit value: 0 to 7 as is, 8 to 15 minus 16.
int16_t Nibble(uint8_t n) { return static_cast<int16_t>(n < 8 ? n : n - 16); }

// Record bit 4 = report bit 0, bit 3 = bit 1, bit 2 = bit 2, bit 1 = bit 3.
uint8_t LeverSwitches(uint8_t b) {
  // For example 0x09, report bits 0 and 3, becomes 0x10 | 0x02 = 0x12. Record bit 0 is never set.
  return static_cast<uint8_t>(((b & 0x01) << 4) | ((b & 0x02) << 2) | (b & 0x04) |
                              ((b & 0x08) >> 2));
}

template <class Record>
Record& As(void* record) {
  // The cast is unchecked: record must really point to a Record.
  return *static_cast<Record*>(record);
}

}  // namespace

Report AlphaReport(uint8_t id, const char* text, int positions) {
  Report r;
  // Two bytes a glyph plus the id must fit Report::kMax, so 7 positions (15 bytes) are the most
  // this can hold.
  r.length = static_cast<uint8_t>(1 + 2 * positions);
  r.bytes[0] = id;
  EncodeAlpha(text, positions, r.bytes + 1);
  return r;
}

Report SegmentReport(uint8_t id, const char* text, int positions, Glyphs style) {
  Report r;
  // One byte a glyph: at most 15 positions beside the id.
  r.length = static_cast<uint8_t>(1 + positions);
  r.bytes[0] = id;
  EncodeSevenSegment(text, positions, style, r.bytes + 1);
  return r;
}

Report ByteReport(uint8_t id, uint8_t value) {
  Report r;
  r.length = 2;
  r.bytes[0] = id;
  r.bytes[1] = value;
  return r;
}

Report BrightnessReport(uint8_t id, int32_t level) {
  // Only the low four bits survive, so levels wrap instead of stopping at the maximum: 15 stays
  // 15, 16 becomes 0.
  return ByteReport(id, static_cast<uint8_t>(level & 0x0F));
}

Report LedReport(const LedOutput& leds, uint8_t bits) {
  // The alwaysSet bits are added to every LED report, so a caller cannot clear them through bits.
  return ByteReport(leds.id, static_cast<uint8_t>(bits | leds.alwaysSet));
}

Report DisplayReport(const DisplayOutput& display, const char* text) {
  // Alphanumeric glyphs take two bytes each and have their own encoder; the other styles share the
  // seven-segment one, which needs the style to pick its table row.
  if (display.glyphs == Glyphs::kAlpha) return AlphaReport(display.id, text, display.positions);
  return SegmentReport(display.id, text, display.positions, display.glyphs);
}

void DecodeR1(const uint8_t* in, void* record) {
  auto& r = As<OVDev_R1Input>(record);
  r.count1 = Signed(in[1]);
  r.count2 = Signed(in[2]);
}

void DecodeR8(const uint8_t* in, void* record) {
  auto& r = As<OVDev_R8Input>(record);
  r.count1 = Signed(in[1]);
  r.count2 = Signed(in[2]);
  r.buttons = in[3];
}

void DecodeB8(const uint8_t* in, void* record) { As<OVDev_B8Input>(record).buttons = in[1]; }

void DecodeS8(const uint8_t* in, void* record) { As<OVDev_S8Input>(record).switches = in[1]; }

void DecodeKB12(const uint8_t* in, void* record) {
  auto& r = As<OVDev_KB12Input>(record);
  for (int k = 0; k < 4; ++k) r.knobs[k] = Signed(in[1 + k]);
  r.buttons = in[5];
}

void DecodeGTW(const uint8_t* in, void* record) {
  auto& r = As<OVDev_GTWInput>(record);
  r.wheel = Signed(in[1]);
  r.switches = in[2];
}

void DecodeRDU(const uint8_t* in, void* record) {
  auto& r = As<OVDev_RDUInput>(record);
  r.outer = Signed(in[1]);
  r.inner = Signed(in[2]);
  r.buttons = in[3];
}

void DecodeAPC(const uint8_t* in, void* record) {
  auto& r = As<OVDev_APCInput>(record);
  for (int k = 0; k < 5; ++k) r.knobs[k] = Signed(in[1 + k]);
  r.buttons1 = in[6];
  r.buttons2 = in[7];
}

void DecodeTL6(const uint8_t* in, void* record) {
  auto& r = As<OVDev_TL6Input>(record);
  // The six lever bytes are copied raw, without sign; only the switch byte behind them is
  // rearranged.
  std::memcpy(r.levers, in + 1, 6);
  r.switches = LeverSwitches(in[7]);
}

void DecodeTRX(const uint8_t* in, void* record) {
  auto& r = As<OVDev_TRXInput>(record);
  r.value = Signed(in[1]);
  r.bits = in[2];
}

void DecodeU100(const uint8_t* in, void* record) {
  auto& r = As<OVDev_U100Input>(record);
  for (int k = 0; k < 3; ++k) {
    // The high half of each byte comes first: 0x7F gives 7, then -1.
    r.nibbles[2 * k] = Nibble(in[1 + k] >> 4);
    r.nibbles[2 * k + 1] = Nibble(in[1 + k] & 0x0F);
  }
  // Most significant byte first: 00 01 02 03 gives 0x00010203. The casts to 32 bits come before
  // the shifts, so a high first byte cannot overflow a signed int.
  r.value = (uint32_t{in[4]} << 24) | (uint32_t{in[5]} << 16) | (uint32_t{in[6]} << 8) | in[7];
}

// B8 and S8 records are a single byte.
void DecodeButtonsFeature(const uint8_t* in, void* record) {
  *static_cast<uint8_t*>(record) = in[1];
}

void DecodeKB12Feature(const uint8_t* in, void* record) {
  auto& r = As<OVDev_KB12Input>(record);
  // This report has its buttons in byte 1, not 5 as the input report does. Clearing the record
  // first leaves the knobs at 0, so no movement is reported.
  r = {};
  r.buttons = in[1];
}

void DecodeGTWFeature(const uint8_t* in, void* record) {
  auto& r = As<OVDev_GTWInput>(record);
  r = {};
  r.switches = in[1];
}

// Bytes 1 and 2 are the knobs' raw positions, not movements: the counts start at 0.
void DecodeRDUFeature(const uint8_t* in, void* record) {
  auto& r = As<OVDev_RDUInput>(record);
  r = {};
  r.buttons = in[3];
}

void DecodeAPCFeature(const uint8_t* in, void* record) {
  auto& r = As<OVDev_APCInput>(record);
  // Widened without sign, unlike in DecodeAPC: 0xFF is 255 here and -1 there.
  for (int k = 0; k < 5; ++k) r.knobs[k] = static_cast<int16_t>(in[1 + k]);
  r.buttons1 = in[6];
  r.buttons2 = in[7];
}

void DescribeInput(const ModelInfo& model, const void* record, char* out, int size) {
  const auto* bytes = static_cast<const uint8_t*>(record);
  int used = 0;
  out[0] = '\0';
  // snprintf leaves out what does not fit; used then stops at the end of out.
  auto append = [&](const char* format, auto value) {
    // snprintf returns the full length even when it cuts the text, so used can pass the end: with
    // size 8 and used 5, adding 8 characters makes it 13. The test then skips all later pieces,
    // and size - used never goes negative.
    if (used < size - 1) used += std::snprintf(out + used, static_cast<size_t>(size - used), format, value);
  };
  for (const InputField& f : model.fields) {
    // A null label ends a list shorter than the array.
    if (f.label == nullptr) break;
    append(used == 0 ? "%s" : " %s", f.label);
    for (int i = 0; i < f.count; ++i) {
      // Values of one field lie side by side, FieldBytes apart. Wider ones are copied out with
      // memcpy because p is only a byte pointer.
      const uint8_t* p = bytes + f.offset + i * FieldBytes(f.kind);
      int16_t i16;
      uint32_t u32;
      switch (f.kind) {
        case FieldKind::kCount:
          std::memcpy(&i16, p, 2);
          append(" %+d", i16);
          break;
        case FieldKind::kNumber:
          std::memcpy(&i16, p, 2);
          append(" %d", i16);
          break;
        case FieldKind::kLevel: append(" %3u", unsigned{*p}); break;
        case FieldKind::kBits: append(" %02x", unsigned{*p}); break;
        case FieldKind::kWord:
          std::memcpy(&u32, p, 4);
          append(" %08x", static_cast<unsigned>(u32));
          break;
      }
    }
  }
}

}  // namespace xpov::device
