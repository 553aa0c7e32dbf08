// Shared reads of simulator variables. Every holder of the same dataref, value type and
// element range links to one entry of a fixed table; while a refresh pass is open an entry
// reads the simulator once, and every holder after the first gets that value. The entries
// of one array dataref share one read over the union of their ranges, each served its
// slice of it. Outside a pass every read goes to the simulator, so a lone refresh (at
// configure, in a knob step) always sees fresh values. Main thread only; nothing here
// allocates.
#pragma once

#include <cstdint>

#include "sdk/xplm.h"

namespace xpov {

// Double: a dataref that has no float reading (some plugins publish only doubles).
enum class DatarefValueType : int { Int = 0, Float = 1, IntArray = 2, FloatArray = 3, Double = 4 };

// Longest array slice a holder addresses: per-engine arrays hold 8 (XP11) or 16 (XP12).
constexpr int kMaxSliceCount = 16;

// Entries and array elements the table holds. Links beyond them read the simulator
// directly on every read: slower, still right.
constexpr int kMaxSources = 1024;
constexpr int kMaxSourceElements = 4096;
// Widest union of ranges one array read covers; ranges of a dataref farther apart are read
// apart.
constexpr int kMaxSourceSpan = 64;

namespace sources_detail {

// One table row. Kept small: a pass touches every entry it needs once, then only reads
// `first`.
struct Entry {
  XPLMDataRef ref;
  uint32_t key;
  uint32_t pass;      // the pass whose value `first` holds; 0 for none
  double first;       // the scalar or the slice's first element
  float firstFloat;   // first as a float, for holders that compare floats
  int16_t span;       // row of the array read its slice is cut from; -1 for scalars
  int16_t published;  // row of the published readers, or -1
};
static_assert(kMaxSources <= INT16_MAX && kMaxSourceElements <= INT16_MAX,
              "span rows and their elements must fit 16 bits");
static_assert(sizeof(Entry) <= 32, "entries stay two to a cache line");

// One row more than the table holds: inert links and those the full table left out point
// at it, and it never holds a value.
extern Entry gEntries[kMaxSources + 1];

// What a read compares with, together.
struct Now {
  uint32_t pass;        // 0: no pass open
  uint32_t freshPass;   // pass while one is open, else a number no entry holds
  uint32_t generation;  // moved on by forgetSources: older links are stale
  // Moved on whenever a watched entry reads a value other than the one it held (NaN
  // always counts): while it stays, every watched entry holds what it held then.
  uint32_t watchedChanges;
};
extern Now gNow;

// Counts e's changes in watchedChanges from now on, until the table is emptied.
void watch(const Entry* e);

}  // namespace sources_detail

// 0 outside a pass; inside, a number that changes whenever what was read may be stale.
inline uint32_t currentSourcePass() { return sources_detail::gNow.pass; }

// What a holder keeps: the dataref, its range and the entry it shares. Plain value.
class SourceLink {
 public:
  // Links to the entry of (ref, type, offset, count), making it when it is new. count is
  // taken as the caller clipped it, within 1..kMaxSliceCount; scalars use offset 0, count
  // 1. A null ref makes an inert link that reads 0 and touches nothing.
  void bind(XPLMDataRef ref, DatarefValueType type, int offset, int count);
  void clear() { *this = SourceLink{}; }

  // The scalar, or the slice's first element (elements the array lacks read 0).
  double read() const {
    double v;
    return readShared(v) ? v : readSlow();
  }
  // The every-binding case: true with the value when the entry was read already in this
  // pass. One compare covers an inert link, no pass open and an entry not read yet; stale
  // links fail the second.
  bool readShared(double& v) const {
    const sources_detail::Now& now = sources_detail::gNow;
    if (entry_->pass != now.freshPass || generation_ != now.generation) return false;
    v = entry_->first;
    return true;
  }
  // Reads like read and gives all count() elements of an IntArray or FloatArray slice,
  // valid until the next read of any source; null for another type or an inert link.
  const int* readInts() const;
  const float* readFloats() const;

  XPLMDataRef dataref() const { return ref_; }
  // What readShared compares, for holders that test many links in one loop.
  const sources_detail::Entry* entry() const { return entry_; }
  uint32_t generation() const { return generation_; }
  DatarefValueType type() const { return static_cast<DatarefValueType>(key_ >> 24); }
  int offset() const { return static_cast<int16_t>(key_ & 0xFFFF); }
  int count() const { return static_cast<int>((key_ >> 16) & 0xFF); }
  // False for inert links and those the full table left to direct reads.
  bool shared() const;

 private:
  double readSlow() const;
  double load(const int** ints, const float** floats) const;

  XPLMDataRef ref_ = nullptr;
  sources_detail::Entry* entry_ = &sources_detail::gEntries[kMaxSources];
  uint32_t key_ = 1u << 16;  // offset (16 bits), count (8), type (8)
  uint32_t generation_ = 0;
};

// Opens a refresh pass; one opened inside it joins it, and closing the outer one ends it.
class SourcePass {
 public:
  SourcePass();
  ~SourcePass();
  SourcePass(const SourcePass&) = delete;
  SourcePass& operator=(const SourcePass&) = delete;
};

// Every write, key stroke or command the plugin makes calls this: within an open pass the
// values read so far are read again on their next use.
void invalidateSources();

// This plugin's own datarefs: a link to ref answers through the reader (the one of its
// type) instead of going through the simulator and back into the plugin.
void publishSource(XPLMDataRef ref, int (*readInt)(void*), float (*readFloat)(void*),
                   void* refcon);
// Every published one goes back to being read through the simulator.
void unpublishSources();

// Entries in the table.
int sourceCount();
// Empties the table, for a simulator restart (its handles die with it). Links made before
// find their entry gone and read directly until bound again.
void forgetSources();

}  // namespace xpov
