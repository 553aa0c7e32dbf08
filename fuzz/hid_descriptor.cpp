// Report descriptors as a module, or anything else on the bus, may send them: the longest
// input report against a reading of the descriptor of our own, and its bounds.
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "device/hid/hidraw.h"
#include "fuzz_check.h"

namespace {

// Short items only matter: Report Size, Report ID, Report Count, Push and Pop among the
// globals, and Input among the main items; a truncated item ends the descriptor.
uint64_t Reference(const std::vector<uint8_t>& d) {
  struct State {
    uint64_t size = 0, count = 0, id = 0;
  };
  State now;
  std::vector<State> pushed;
  bool numbered = false;
  std::map<uint64_t, uint64_t> bitsById;
  size_t at = 0;
  while (at < d.size()) {
    const uint8_t prefix = d[at];
    if (prefix == 0xFE) {
      if (at + 1 >= d.size()) break;
      at += 3 + size_t{d[at + 1]};
      continue;
    }
    const size_t dataBytes = (prefix & 3) == 3 ? 4 : (prefix & 3);
    if (at + 1 + dataBytes > d.size()) break;
    uint64_t data = 0;
    for (size_t k = 0; k < dataBytes; ++k) data |= uint64_t{d[at + 1 + k]} << (8 * k);
    const int type = (prefix >> 2) & 3, tag = prefix >> 4;
    if (type == 1 && tag == 7) now.size = data;
    if (type == 1 && tag == 8) now.id = data, numbered = true;
    if (type == 1 && tag == 9) now.count = data;
    if (type == 1 && tag == 10 && pushed.size() < 8) pushed.push_back(now);
    if (type == 1 && tag == 11 && !pushed.empty()) now = pushed.back(), pushed.pop_back();
    if (type == 0 && tag == 8) {
      // Both factors are below 2^32, so the product fits; sums saturate.
      const uint64_t add = now.size * now.count;
      uint64_t& sum = bitsById[now.id];
      sum = add > UINT64_MAX - sum ? UINT64_MAX : sum + add;
    }
    at += 1 + dataBytes;
  }
  uint64_t longest = 0;
  for (const auto& entry : bitsById) {
    const uint64_t bytes = entry.second / 8 + (entry.second % 8 != 0) + (numbered ? 1 : 0);
    if (bytes > longest) longest = bytes;
  }
  return longest > 16384 ? 16384 : longest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return -1;
  // An exact copy, so a read past the end is an ASan report.
  std::vector<uint8_t> d(data, data + size);
  const int longest = xpov::hid::LongestInputReport(d.empty() ? nullptr : d.data(),
                                                    static_cast<int>(d.size()));
  FUZZ_CHECK(longest >= 0 && longest <= 16384, "longest %d", longest);
  const uint64_t expected = Reference(d);
  FUZZ_CHECK(static_cast<uint64_t>(longest) == expected, "longest %d, expected %llu", longest,
             static_cast<unsigned long long>(expected));
  // A shorter length reads only that much.
  if (!d.empty()) {
    std::vector<uint8_t> head(d.begin(), d.end() - 1);
    (void)xpov::hid::LongestInputReport(head.empty() ? nullptr : head.data(),
                                        static_cast<int>(head.size()));
  }
  return 0;
}
