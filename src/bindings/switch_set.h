// Eight switch bindings read as one mask: bit i while binding i's state is 1. The LED
// panels refresh theirs every pass, so the common case (every binding tests one shared
// source already read in this pass) stays on a cache line or two instead of eight
// bindings' worth. Main thread only.
#pragma once

#include <cstdint>

#include "bindings/sources.h"
#include "bindings/switch_binding.h"

namespace xpov {

// Bit i set while bindings[i]'s state is 1, for the first count (at most 8) bindings.
inline uint8_t switchStateMask(const SwitchBinding* bindings, int count) {
  uint8_t mask = 0;
  for (int i = 0; i < count && i < 8; ++i)
    if (bindings[i].state() == 1) mask = static_cast<uint8_t>(mask | (1u << i));
  return mask;
}

class SwitchBindingSet {
 public:
  static constexpr int kSize = 8;

  SwitchBinding& operator[](int i) { return bindings_[i]; }
  const SwitchBinding& operator[](int i) const { return bindings_[i]; }

  // After any binding of the set was bound or cleared.
  void collect();
  // A binding about to act: what it does may change its state behind the states refresh
  // remembers having written.
  void touch() { dirty_ = sharedBits_; }
  // Refreshes every binding's state and returns the mask.
  uint8_t refresh();
  // The mask of the states as they are, without reading anything.
  uint8_t mask() const { return switchStateMask(bindings_, kSize); }

 private:
  // What refresh needs of a binding, packed.
  struct Tested {
    // The entry the sole condition shares, or the table's empty row, which never holds a
    // value, so that the binding refreshes itself.
    const sources_detail::Entry* entry;
    float onValue;
    // 1 << the binding's index, in the one of the two that names how it compares.
    uint8_t aboveBit;
    uint8_t equalBit;
    uint8_t index;
  };
  // A tested binding whose entry is a real one, in the list of its compare mode.
  struct SharedTest {
    const sources_detail::Entry* entry;
    float onValue;
    unsigned bit;
  };
  template <bool kAbove>
  static bool testShared(const SharedTest* t, int count, uint32_t fresh, unsigned& mask);
  // Refresh where an entry was not read yet in this pass: the mask, and above it the
  // bindings that refreshed themselves.
  unsigned refreshInOrder();
  void writeStates(unsigned stale, unsigned mask);
  uint8_t refreshEach();
  // The last mask still holds: its sources read nothing new since, and all of them were
  // read already in this pass.
  bool unchanged(const sources_detail::Now& now) const;

  SwitchBinding bindings_[kSize];
  Tested tested_[kSize] = {};
  // Bindings without a function stay dark and are left out. Until the first collect none
  // has one, and none is tested.
  int testedCount_ = 0;
  SharedTest above_[kSize] = {};
  SharedTest equal_[kSize] = {};
  int aboveCount_ = 0;
  int equalCount_ = 0;
  bool allShared_ = true;  // every tested binding is in above_ or equal_
  uint32_t collectedGeneration_ = 0;
  uint8_t sharedBits_ = 0;     // bindings whose entry is a real one
  uint8_t writtenStates_ = 0;  // the states refresh last wrote to those
  uint8_t dirty_ = 0;          // those whose state may differ from it
  // The entries of above_ and equal_, each once, all watched.
  const sources_detail::Entry* watched_[kSize] = {};
  int watchedCount_ = 0;
  // The mask of the last refresh, and the watchedChanges it saw; settled_ while that one
  // tested every binding on its entry (allShared_), so that nothing else moves the mask.
  uint32_t seenChanges_ = 0;
  uint8_t lastMask_ = 0;
  bool settled_ = false;
};

}  // namespace xpov
