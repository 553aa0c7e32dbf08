/*
 * Holds the constant table describing each module model, and two searches that turn a model code
 * or a product id into a row index. Rows are matched to the ModelRow enumerators by position
 * alone, so the two orders must change together, and the values in a row likewise follow the field
 * order of ModelInfo. Slot counts and hot-plug slots can differ: OV-TRX has 8 slots, but units
 * arriving later may take only 0 to 3.
 */
#include "device/models.h"

#include "device/codecs.h"
#include "device/ovdev.h"

namespace xpov::device {

namespace {
// Two bytes a position: the entry {3, 4, kAlpha} means report 3 with 4 positions, so 8 glyph
// bytes.
constexpr auto kAlpha = Glyphs::kAlpha;
// Differs from kRdu in how a lone "." is shown: here it lights the point, there it takes up a
// blank position.
constexpr auto kApc = Glyphs::kApc;
constexpr auto kRdu = Glyphs::kRdu;
// For {5, 5, kReversed} the first of the five characters goes into the last glyph byte.
constexpr auto kReversed = Glyphs::kReversed;
}  // namespace

// clang-format off
const ModelInfo kModels[kModelCount] = {
  // code             token     name       product            slots            hot-plug         writer              paced  in  rec                       decode      feature  len  feature decoder
  //   LEDs: id, always set   brightness: id, read order   displays 1 to 5: id, positions, glyphs
  {OVDEV_MODEL_R1,   "OVR1",   "OV-R1",   OVDEV_PRODUCT_R1,   OVDEV_SLOTS_R1,   OVDEV_SLOTS_R1,   WriterKind::kShared, false, 3, sizeof(OVDev_R1Input),   DecodeR1,   0,  0, nullptr,
     {0,  0},                 {6,  0},                     {{3, 4, kAlpha}, {5, 5, kReversed}}},
  {OVDEV_MODEL_R8,   "OVR8",   "OV-R8",   OVDEV_PRODUCT_R8,   OVDEV_SLOTS_R8,   OVDEV_SLOTS_R8,   WriterKind::kOwn,    false, 4, sizeof(OVDev_R8Input),   DecodeR8,   0,  0, nullptr,
     {0,  0},                 {6,  0},                     {{3, 4, kAlpha}, {5, 6, kReversed}}},
  {OVDEV_MODEL_B8,   "OVB8",   "OV-B8",   OVDEV_PRODUCT_B8,   OVDEV_SLOTS_B8,   OVDEV_SLOTS_B8,   WriterKind::kShared, false, 2, sizeof(OVDev_B8Input),   DecodeB8,   4,  2, DecodeButtonsFeature,
     {2,  0},                 {3,  1},                     {}},
  {OVDEV_MODEL_KB12, "OVKB12", "OV-KB12", OVDEV_PRODUCT_KB12, OVDEV_SLOTS_KB12, OVDEV_SLOTS_KB12, WriterKind::kShared, false, 6, sizeof(OVDev_KB12Input), DecodeKB12, 4,  2, DecodeKB12Feature,
     {2,  0},                 {0,  0},                     {}},
  {OVDEV_MODEL_S8,   "OVS8",   "OV-S8",   OVDEV_PRODUCT_S8,   OVDEV_SLOTS_S8,   OVDEV_SLOTS_S8,   WriterKind::kShared, false, 2, sizeof(OVDev_S8Input),   DecodeS8,   4,  2, DecodeButtonsFeature,
     {2,  0},                 {3,  2},                     {}},
  {OVDEV_MODEL_GTW,  "OVGTW",  "OV-GTW",  OVDEV_PRODUCT_GTW,  OVDEV_SLOTS_GTW,  OVDEV_SLOTS_GTW,  WriterKind::kOwn,    false, 3, sizeof(OVDev_GTWInput),  DecodeGTW,  4,  2, DecodeGTWFeature,
     {2,  0x03},              {3,  4},                     {}},
  {OVDEV_MODEL_RDU,  "OVRDU",  "OV-RDU",  OVDEV_PRODUCT_RDU,  OVDEV_SLOTS_RDU,  OVDEV_SLOTS_RDU,  WriterKind::kOwnRdu, false, 4, sizeof(OVDev_RDUInput),  DecodeRDU,  8,  4, DecodeRDUFeature,
     {7,  0},                 {6,  3},                     {{3, 6, kRdu}, {5, 6, kRdu}}},
  {OVDEV_MODEL_APC,  "OVAPC",  "OV-APC",  OVDEV_PRODUCT_APC,  OVDEV_SLOTS_APC,  OVDEV_SLOTS_APC,  WriterKind::kOwn,    false, 8, sizeof(OVDev_APCInput),  DecodeAPC,  14, 8, DecodeAPCFeature,
     {13, 0},                 {12, 5},                     {{3, 3, kApc}, {5, 3, kApc}, {7, 3, kApc}, {9, 6, kApc}, {11, 6, kApc}}},
  {OVDEV_MODEL_U100, "OVU100", "OV-U100", OVDEV_PRODUCT_U100, OVDEV_SLOTS_U100, OVDEV_SLOTS_U100, WriterKind::kOwn,    false, 8, sizeof(OVDev_U100Input), DecodeU100, 16, 8, DecodeU100,
     {0,  0},                 {0,  0},                     {}},
  {OVDEV_MODEL_TRX,  "OVTRX",  "OV-TRX",  OVDEV_PRODUCT_TRX,  OVDEV_SLOTS_TRX,  4,                WriterKind::kOwn,    false, 3, sizeof(OVDev_TRXInput),  DecodeTRX,  5,  3, nullptr,
     {0,  0},                 {0,  0},                     {}},
  {OVDEV_MODEL_TL6,  "OVTL6",  "OV-TL6",  OVDEV_PRODUCT_TL6,  OVDEV_SLOTS_TL6,  OVDEV_SLOTS_TL6,  WriterKind::kNone,   true,  8, sizeof(OVDev_TL6Input),  DecodeTL6,  0,  0, nullptr,
     {0,  0},                 {0,  0},                     {}},
};
// clang-format on

int ModelRowOfCode(int32_t code) {
  // Codes do not follow row order, so a code cannot serve as an index: code 2 (OV-B8) is row 2,
  // but code 8 (OV-R8) is row 1.
  for (int row = 0; row < kModelCount; ++row)
    if (kModels[row].code == code) return row;
  // Reached for the unassigned code 11, for example. The result must be tested before it is used
  // to index kModels.
  return -1;
}

// Looks at the product id alone, so a match does not show that the device carries the right vendor
// id.
int ModelRowOfProduct(uint16_t productId) {
  // Product id 0x28 fails against 0x10, 0x18 and 0x20 and matches at row 3, OV-KB12. The ids are
  // distinct, so the first match is the only one.
  for (int row = 0; row < kModelCount; ++row)
    if (kModels[row].productId == productId) return row;
  return -1;
}

}  // namespace xpov::device
