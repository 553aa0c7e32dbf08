// Settings values as custom targets: any text parses or says why, within its buffers, and a
// parsed target holds only what the syntax allows.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bindings/custom_target.h"
#include "fuzz_check.h"

using namespace xpov;

namespace {

// Holds for given and absent names alike: an absent one passes only as empty text with index -1,
// the value for no element.
void CheckName(const CustomName& n, bool indexAllowed) {
  // The bounded scan returns the full array size when no terminator exists, so the next check
  // fails instead of reading past the field.
  const size_t length = strnlen(n.text, sizeof n.text);
  FUZZ_CHECK(length < sizeof n.text, "name not terminated");
  for (size_t i = 0; i < length; ++i)
    FUZZ_CHECK(n.text[i] > ' ' && n.text[i] != '[' && n.text[i] != ']' && n.text[i] != '=',
               "character %d in a name", n.text[i]);
  FUZZ_CHECK(n.index >= -1 && n.index <= kCustomMaxIndex, "index %d", n.index);
  FUZZ_CHECK(indexAllowed || n.index == -1, "command with an element");
  FUZZ_CHECK(length > 0 || n.index == -1, "element without a name");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char text[160];
  // Keeps at most 159 bytes, leaving room for the terminator; a zero byte in the input ends the
  // text sooner.
  const size_t n = size < sizeof text - 1 ? size : sizeof text - 1;
  std::memcpy(text, data, n);
  text[n] = '\0';
  CustomTarget t;
  char error[kCustomErrorSize];
  // With no terminator in the fill, a parser that leaves the buffer untouched fails below, so
  // success too must write an empty string.
  std::memset(error, 'x', sizeof error);
  const bool ok = parseCustomTarget(text, &t, error);
  FUZZ_CHECK(strnlen(error, sizeof error) < sizeof error, "error not terminated");
  FUZZ_CHECK(ok == (error[0] == '\0'), "ok %d with error \"%s\"", ok, error);
  if (ok) {
    FUZZ_CHECK(isCustomValue(text) && std::strlen(text) <= size_t{kCustomValueMax}, "accepted \"%s\"", text);
    FUZZ_CHECK(t.target.given(), "no target in \"%s\"", text);
    CheckName(t.target, t.kind == CustomKind::Dataref);
    CheckName(t.second, false);
    CheckName(t.led, true);
    FUZZ_CHECK(!t.second.given() || t.kind == CustomKind::Command, "second name on a dataref");
    // Equal limits fail as well, but a single limit has nothing to be compared with.
    FUZZ_CHECK(!(t.hasMin && t.hasMax) || t.min < t.max, "min %g max %g", t.min, t.max);
    FUZZ_CHECK(!t.wrap || (t.hasMin && t.hasMax), "wrap without range");
    FUZZ_CHECK(!t.hasStep || t.step != 0, "step 0");
    FUZZ_CHECK(t.decimals >= 0 && t.decimals <= 5, "decimals %d", t.decimals);
    // Relies on Lever being the last enumerator; a control added after it would go unchecked.
    for (int c = 0; c <= static_cast<int>(CustomControl::Lever); ++c) {
      // Parsing left an empty string here, which would otherwise pass for the check's own result.
      std::memset(error, 'x', sizeof error);
      const bool fits = checkCustomTarget(t, static_cast<CustomControl>(c), error);
      FUZZ_CHECK(strnlen(error, sizeof error) < sizeof error, "check error not terminated");
      FUZZ_CHECK(fits == (error[0] == '\0'), "check %d: %d with \"%s\"", c, fits, error);
    }
  }
  return 0;
}
