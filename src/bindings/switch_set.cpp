#include "bindings/switch_set.h"

#include <algorithm>

namespace xpov {

// Tests each shared condition on its entry's float; false at the first entry not read yet
// in this pass. Nothing here has an effect, so the caller may start over.
template <bool kAbove>
bool SwitchBindingSet::testShared(const SharedTest* t, int count, uint32_t fresh,
                                  unsigned& mask) {
  for (const SharedTest* const end = t + count; t != end; ++t) {
    const sources_detail::Entry* e = t->entry;
    if (e->pass != fresh) return false;
    const float v = e->firstFloat;
    if (kAbove ? v > t->onValue : v == t->onValue) mask |= t->bit;
  }
  return true;
}

uint8_t SwitchBindingSet::refresh() {
  const sources_detail::Now& now = sources_detail::gNow;
  // Links made before a table reset are all stale.
  if (collectedGeneration_ != now.generation) return refreshEach();
  // Most passes: none of the entries moved, and the states are those written last.
  if (settled_ && dirty_ == 0 && now.watchedChanges == seenChanges_ && unchanged(now))
    return lastMask_;
  // The every-pass case: every binding reads one shared entry, read already in this pass.
  // One loop per compare mode, as the order matters only to reads of the simulator.
  const uint32_t fresh = now.freshPass;
  unsigned mask = 0;
  unsigned refreshed = 0;
  if (!(allShared_ && testShared<true>(above_, aboveCount_, fresh, mask) &&
        testShared<false>(equal_, equalCount_, fresh, mask))) {
    const unsigned both = refreshInOrder();
    mask = both & 0xFFu;
    refreshed = both >> 8;
  }
  // Bindings are written only where their state changed, so a steady set stays off them;
  // those that refreshed themselves are written already.
  const unsigned stale = ((mask ^ writtenStates_) | dirty_) & sharedBits_ & ~refreshed;
  if (stale != 0) writeStates(stale, mask);
  writtenStates_ = static_cast<uint8_t>(mask & sharedBits_);
  dirty_ = 0;
  lastMask_ = static_cast<uint8_t>(mask);
  seenChanges_ = now.watchedChanges;
  settled_ = allShared_;
  return static_cast<uint8_t>(mask);
}

bool SwitchBindingSet::unchanged(const sources_detail::Now& now) const {
  for (int i = 0; i < watchedCount_; ++i)
    if (watched_[i]->pass != now.freshPass) return false;
  return true;
}

void SwitchBindingSet::writeStates(unsigned stale, unsigned mask) {
  for (int i = 0; i < kSize; ++i)
    if ((stale >> i) & 1u) bindings_[i].takeSoleConditionState(static_cast<int>((mask >> i) & 1u));
}

unsigned SwitchBindingSet::refreshInOrder() {
  // In binding order, as refreshState goes: a read of the simulator may move the pass.
  const sources_detail::Now& now = sources_detail::gNow;
  unsigned mask = 0;
  unsigned refreshed = 0;
  for (const Tested* t = tested_, *const end = tested_ + testedCount_; t != end; ++t) {
    const sources_detail::Entry* e = t->entry;
    const unsigned bit = t->aboveBit | t->equalBit;
    if (e->pass == now.freshPass) {
      const float v = e->firstFloat;
      if (v > t->onValue) mask |= t->aboveBit;
      if (v == t->onValue) mask |= t->equalBit;
    } else {
      SwitchBinding& b = bindings_[t->index];
      b.refreshState();
      if (b.state() == 1) mask |= bit;
      refreshed |= bit;
    }
  }
  return mask | (refreshed << 8);
}

uint8_t SwitchBindingSet::refreshEach() {
  // Every link is stale or none was collected: each binding refreshes itself.
  uint8_t mask = 0;
  for (int i = 0; i < kSize; ++i) {
    bindings_[i].refreshState();  // nothing for a binding without a function
    mask = static_cast<uint8_t>(mask | ((bindings_[i].state() == 1 ? 1u : 0u) << i));
  }
  dirty_ = sharedBits_;
  settled_ = false;
  return mask;
}

void SwitchBindingSet::collect() {
  const uint32_t generation = sources_detail::gNow.generation;
  testedCount_ = 0;
  aboveCount_ = 0;
  equalCount_ = 0;
  watchedCount_ = 0;
  sharedBits_ = 0;
  settled_ = false;
  for (int i = 0; i < kSize; ++i) {
    const SwitchBinding& b = bindings_[i];
    const DatarefCondition* c = b.soleCondition();
    // Nothing moves a binding without a function off the state it has now.
    if (c == nullptr && b.functionId() == 0 && b.state() != 1) continue;
    const uint8_t bit = static_cast<uint8_t>(1u << i);
    // With the empty row the bit only says which binding refreshes itself.
    Tested t{&sources_detail::gEntries[kMaxSources], 0.0f, bit, 0, static_cast<uint8_t>(i)};
    if (c != nullptr && !c->inert() && c->source().shared()) {
      t.entry = c->source().entry();
      t.onValue = c->testValue();
      t.aboveBit = c->above() ? bit : 0;
      t.equalBit = c->above() ? 0 : bit;
      sharedBits_ = static_cast<uint8_t>(sharedBits_ | bit);
      const SharedTest shared{t.entry, t.onValue, bit};
      if (std::find(watched_, watched_ + watchedCount_, t.entry) == watched_ + watchedCount_) {
        watched_[watchedCount_++] = t.entry;
        sources_detail::watch(t.entry);
      }
      if (c->above())
        above_[aboveCount_++] = shared;
      else
        equal_[equalCount_++] = shared;
    }
    tested_[testedCount_++] = t;
  }
  allShared_ = aboveCount_ + equalCount_ == testedCount_;
  collectedGeneration_ = generation;
  dirty_ = sharedBits_;
}

}  // namespace xpov
