// Every model's input report and initial feature report decoders: each reads only its
// model's bytes, writes only its record, and the record says what the report says.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "device/codecs.h"
#include "device/models.h"
#include "device/ovdev.h"
#include "fuzz_check.h"

using namespace xpov::device;

namespace {

int16_t S8(uint8_t b) { return static_cast<int8_t>(b); }
int16_t S4(uint8_t n) { return static_cast<int16_t>(n >= 8 ? n - 16 : n); }

// The record a report should give, written from the record layouts in ovdev.h.
std::vector<uint8_t> ExpectedInput(int32_t code, const uint8_t* in) {
  auto bytes = [](const auto& record) {
    const auto* p = reinterpret_cast<const uint8_t*>(&record);
    return std::vector<uint8_t>(p, p + sizeof record);
  };
  switch (code) {
    case OVDEV_MODEL_R1: return bytes(OVDev_R1Input{S8(in[1]), S8(in[2])});
    case OVDEV_MODEL_R8: return bytes(OVDev_R8Input{S8(in[1]), S8(in[2]), in[3]});
    case OVDEV_MODEL_B8: return bytes(OVDev_B8Input{in[1]});
    case OVDEV_MODEL_S8: return bytes(OVDev_S8Input{in[1]});
    case OVDEV_MODEL_KB12:
      return bytes(OVDev_KB12Input{{S8(in[1]), S8(in[2]), S8(in[3]), S8(in[4])}, in[5]});
    case OVDEV_MODEL_GTW: return bytes(OVDev_GTWInput{S8(in[1]), in[2]});
    case OVDEV_MODEL_RDU: return bytes(OVDev_RDUInput{S8(in[1]), S8(in[2]), in[3]});
    case OVDEV_MODEL_APC:
      return bytes(OVDev_APCInput{{S8(in[1]), S8(in[2]), S8(in[3]), S8(in[4]), S8(in[5])}, in[6], in[7]});
    case OVDEV_MODEL_TL6: {
      // Lever switch bits 0 to 3 of the report land on record bits 4 down to 1.
      uint8_t sw = 0;
      for (int bit = 0; bit < 4; ++bit)
        if (in[7] & (1 << bit)) sw = static_cast<uint8_t>(sw | (1 << (4 - bit)));
      return bytes(OVDev_TL6Input{{in[1], in[2], in[3], in[4], in[5], in[6]}, sw});
    }
    case OVDEV_MODEL_TRX: return bytes(OVDev_TRXInput{S8(in[1]), in[2]});
    case OVDEV_MODEL_U100: {
      OVDev_U100Input r{};
      for (int k = 0; k < 3; ++k) {
        r.nibbles[2 * k] = S4(in[1 + k] >> 4);
        r.nibbles[2 * k + 1] = S4(in[1 + k] & 0x0F);
      }
      r.value = uint32_t{in[4]} << 24 | uint32_t{in[5]} << 16 | uint32_t{in[6]} << 8 | in[7];
      return bytes(r);
    }
  }
  return {};
}

// The record a unit starts with from its initial feature report: positions of buttons and
// switches; knob counts start at 0, except the OV-APC, which keeps its knobs' raw bytes.
std::vector<uint8_t> ExpectedFeature(int32_t code, const uint8_t* in) {
  auto bytes = [](const auto& record) {
    const auto* p = reinterpret_cast<const uint8_t*>(&record);
    return std::vector<uint8_t>(p, p + sizeof record);
  };
  switch (code) {
    case OVDEV_MODEL_B8: return bytes(OVDev_B8Input{in[1]});
    case OVDEV_MODEL_S8: return bytes(OVDev_S8Input{in[1]});
    case OVDEV_MODEL_KB12: return bytes(OVDev_KB12Input{{0, 0, 0, 0}, in[1]});
    case OVDEV_MODEL_GTW: return bytes(OVDev_GTWInput{0, in[1]});
    case OVDEV_MODEL_RDU: return bytes(OVDev_RDUInput{0, 0, in[3]});
    case OVDEV_MODEL_APC:
      return bytes(OVDev_APCInput{{in[1], in[2], in[3], in[4], in[5]}, in[6], in[7]});
    case OVDEV_MODEL_U100: return ExpectedInput(code, in);
  }
  return {};
}

void Run(const ModelInfo& m, DecodeFn decode, int length, const std::vector<uint8_t>& expected,
         const uint8_t* data, size_t size) {
  // Exact sizes, so any access past the report or the record is an ASan report. Bytes
  // past what the device sent are zero, as the device layer pads them.
  std::vector<uint8_t> in(size_t(length), 0);
  std::memcpy(in.data(), data, size < in.size() ? size : in.size());
  std::vector<uint8_t> record(m.recordSize, 0xA5);
  decode(in.data(), record.data());
  if (expected.empty()) return;
  FUZZ_CHECK(expected.size() == record.size() && expected == record, "%s: record differs", m.name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64) return -1;
  for (const ModelInfo& m : kModels) {
    FUZZ_CHECK(m.inputBytes <= kMaxInputBytes && m.recordSize <= kMaxRecord, "%s: table sizes", m.name);
    std::vector<uint8_t> padded(m.inputBytes, 0);
    std::memcpy(padded.data(), data, size < padded.size() ? size : padded.size());
    Run(m, m.decode, m.inputBytes, ExpectedInput(m.code, padded.data()), data, size);
    FUZZ_CHECK(!ExpectedInput(m.code, padded.data()).empty(), "%s: no expectation", m.name);
    if (m.decodeInitialFeature != nullptr) {
      std::vector<uint8_t> feature(m.initialFeatureLength, 0);
      std::memcpy(feature.data(), data, size < feature.size() ? size : feature.size());
      Run(m, m.decodeInitialFeature, m.initialFeatureLength, ExpectedFeature(m.code, feature.data()),
          data, size);
      FUZZ_CHECK(!ExpectedFeature(m.code, feature.data()).empty(), "%s: no feature expectation", m.name);
    }
  }
  return 0;
}
