// Every display of every model: the plugin's glyph encoding of any text against the
// simulated host's own encoder, and what the host's decoder reads back encodes to the same
// glyphs again (which is how scenarios compare display texts).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "device/codecs.h"
#include "device/models.h"
#include "fuzz_check.h"
#include "xpsim/vbus.h"

using namespace xpov::device;

namespace {

xpsim::DisplayKind HostKind(Glyphs g) {
  switch (g) {
    case Glyphs::kAlpha: return xpsim::DisplayKind::Alpha;
    case Glyphs::kApc: return xpsim::DisplayKind::SegmentsApc;
    case Glyphs::kRdu: return xpsim::DisplayKind::Segments;
    case Glyphs::kReversed: return xpsim::DisplayKind::SegmentsReversed;
  }
  return xpsim::DisplayKind::Alpha;
}

std::string Hex(const uint8_t* b, size_t n) {
  std::string s;
  char buf[4];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(buf, sizeof buf, "%02X ", b[i]);
    s += buf;
  }
  return s;
}

// The report's glyph bytes equal the host's encoding of text, and nothing lies past them.
void CheckAgainstHost(const Report& r, uint8_t id, xpsim::DisplayKind kind, const std::string& text,
                      int positions) {
  const int glyphBytes = positions * (kind == xpsim::DisplayKind::Alpha ? 2 : 1);
  FUZZ_CHECK(r.length == 1 + glyphBytes && r.bytes[0] == id, "length %d id %d", r.length, r.bytes[0]);
  for (int i = r.length; i < Report::kMax; ++i) FUZZ_CHECK(r.bytes[i] == 0, "byte %d past the end", i);
  const std::vector<uint8_t> host = xpsim::EncodeDisplay(kind, text, positions);
  FUZZ_CHECK(host.size() == size_t(glyphBytes) &&
                 (host.empty() || std::memcmp(host.data(), r.bytes + 1, host.size()) == 0),
             "text \"%s\": plugin %s host %s", text.c_str(), Hex(r.bytes + 1, size_t(glyphBytes)).c_str(),
             Hex(host.data(), host.size()).c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 64) return -1;
  // The text is what follows the first byte, up to a NUL, as a C string.
  const std::string text(reinterpret_cast<const char*>(data + 1),
                         strnlen(reinterpret_cast<const char*>(data + 1), size - 1));

  for (const ModelInfo& model : kModels) {
    for (const DisplayOutput& display : model.displays) {
      if (display.id == 0) continue;
      const xpsim::DisplayKind kind = HostKind(display.glyphs);
      const Report r = DisplayReport(display, text.c_str());
      CheckAgainstHost(r, display.id, kind, text, display.positions);

      const std::string back = xpsim::DecodeDisplay(kind, r.bytes + 1, display.positions);
      const Report again = DisplayReport(display, back.c_str());
      FUZZ_CHECK(again.length == r.length && std::memcmp(again.bytes, r.bytes, r.length) == 0,
                 "%s display %d: \"%s\" read back as \"%s\" shows %s", model.name, display.id,
                 text.c_str(), back.c_str(), Hex(again.bytes, again.length).c_str());

      const Report blank = DisplayReport(display, nullptr);
      for (int i = 1; i < blank.length; ++i) FUZZ_CHECK(blank.bytes[i] == 0, "blank byte %d", i);
    }
  }

  // The report builders at any size that fits a report.
  const uint8_t id = data[0];
  const int alphaPositions = data[0] % ((Report::kMax - 1) / 2 + 1);
  CheckAgainstHost(AlphaReport(id, text.c_str(), alphaPositions), id, xpsim::DisplayKind::Alpha, text,
                   alphaPositions);
  const int segPositions = data[0] % Report::kMax;
  const struct {
    Glyphs style;
    xpsim::DisplayKind kind;
  } styles[] = {{Glyphs::kApc, xpsim::DisplayKind::SegmentsApc},
                {Glyphs::kRdu, xpsim::DisplayKind::Segments},
                {Glyphs::kReversed, xpsim::DisplayKind::SegmentsReversed}};
  for (const auto& s : styles)
    CheckAgainstHost(SegmentReport(id, text.c_str(), segPositions, s.style), id, s.kind, text, segPositions);
  return 0;
}
