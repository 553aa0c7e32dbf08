// A controller's DecodeReport as a list of (control, value) changes, for tables of cases.
#pragma once

#include <cstdint>
#include <vector>

#include "controllers/controller.h"

namespace xpov::testing {

struct Change {
  int control;
  int value;
  bool operator==(const Change&) const = default;
};
using Changes = std::vector<Change>;

// The changes DecodeReport gives for record with room for capacity; found, when given,
// gets how many it found (more than fit, when some did not).
inline Changes Decode(ModuleController& c, const uint8_t* record,
                      int capacity = kMaxChangesPerReport, int* found = nullptr) {
  ControlChange out[kMaxChangesPerReport];
  const int n = c.DecodeReport(record, out, capacity);
  if (found) *found = n;
  Changes v;
  for (int i = 0; i < n && i < capacity; ++i) v.push_back({out[i].control, out[i].value});
  return v;
}
inline Changes Decode(ModuleController& c, const std::vector<uint8_t>& record,
                      int capacity = kMaxChangesPerReport, int* found = nullptr) {
  return Decode(c, record.data(), capacity, found);
}
// A model's input record as the device layer hands it over.
template <typename Record>
Changes Decode(ModuleController& c, const Record& record, int capacity = kMaxChangesPerReport,
               int* found = nullptr) {
  return Decode(c, reinterpret_cast<const uint8_t*>(&record), capacity, found);
}

}  // namespace xpov::testing
