#include "bindings/sources.h"

#include <algorithm>

namespace xpov {

namespace sources_detail {
Entry gEntries[kMaxSources + 1];
Now gNow = {0, UINT32_MAX, 0, 0};
}  // namespace sources_detail

namespace {

constexpr int kMaxPublished = 16;

using sources_detail::Entry;
using sources_detail::gEntries;
using sources_detail::gNow;

constexpr uint32_t kNoPass = UINT32_MAX;  // freshPass outside a pass; never handed out
// The spare row past the table's end. Its pass stays 0 and freshPass is never 0, so readShared
// fails on it without a separate test for an unlinked holder.
Entry* const kNoEntry = &gEntries[kMaxSources];

struct Published {
  XPLMDataRef ref;
  int (*readInt)(void*);
  float (*readFloat)(void*);
  void* refcon;
};

// One read of an array dataref over the union of the ranges its entries address.
struct Span {
  XPLMDataRef ref;
  uint32_t pass;      // the pass whose values the elements hold; 0 for none
  int16_t elements;   // first element in the pool of its type
  int16_t offset;     // first array element read
  int16_t count;      // elements read
  DatarefValueType type;
};

int gEntryCount = 0;
Span gSpans[kMaxSources];
int gSpanCount = 0;
int gInts[kMaxSourceElements];
float gFloats[kMaxSourceElements];
int gIntsUsed = 0;
int gFloatsUsed = 0;
// Direct reads of links the table had no room for.
int gScratchInts[kMaxSliceCount];
float gScratchFloats[kMaxSliceCount];

bool gWatched[kMaxSources + 1];  // by entry row

// Sets what e holds, counting a change of a watched entry.
void hold(Entry& e, double v) {
  if (gWatched[&e - gEntries] && !(v == e.first)) ++gNow.watchedChanges;
  e.first = v;
  e.firstFloat = static_cast<float>(v);
}

Published gPublished[kMaxPublished];
int gPublishedCount = 0;

uint32_t gLastPass = 0;   // the last number handed out
int gPassDepth = 0;

DatarefValueType TypeOf(uint32_t key) { return static_cast<DatarefValueType>(key >> 24); }
int OffsetOf(uint32_t key) { return static_cast<int16_t>(key & 0xFFFF); }
int CountOf(uint32_t key) { return static_cast<int>((key >> 16) & 0xFF); }
uint32_t pack(int offset, int count, DatarefValueType type) {
  return (static_cast<uint32_t>(offset) & 0xFFFF) | (static_cast<uint32_t>(count) << 16) |
         (static_cast<uint32_t>(type) << 24);
}

void setPass(uint32_t pass) {
  gNow.pass = pass;
  gNow.freshPass = pass != 0 ? pass : kNoPass;
}

uint32_t nextPass() {
  // Numbers are compared for equality only; after a wrap no entry may claim a new one.
  if (++gLastPass == kNoPass) {
    for (int i = 0; i < gEntryCount; ++i) gEntries[i].pass = 0;
    for (int i = 0; i < gSpanCount; ++i) gSpans[i].pass = 0;
    gLastPass = 1;
  }
  return gLastPass;
}

int publishedRow(XPLMDataRef ref) {
  for (int i = 0; i < gPublishedCount; ++i)
    if (gPublished[i].ref == ref) return i;
  return -1;
}

// One read from the simulator (or this plugin's own reader) of count elements from offset
// into ints or floats (by type); elements the array lacks read 0. Returns the scalar, or
// the first element.
double fetch(XPLMDataRef ref, DatarefValueType type, int offset, int count, int published,
             int* ints, float* floats) {
  if (published >= 0) {
    const Published& p = gPublished[published];
    // As the simulator answers a type the dataref does not have: 0. None is an array.
    if (type == DatarefValueType::Int) return p.readInt ? p.readInt(p.refcon) : 0;
    if (type == DatarefValueType::Float || type == DatarefValueType::Double)
      return p.readFloat ? p.readFloat(p.refcon) : 0.0f;
    if (ints) std::fill(ints, ints + count, 0);
    if (floats) std::fill(floats, floats + count, 0.0f);
    return 0.0;
  }
  switch (type) {
    case DatarefValueType::Int:
      return XPLMGetDatai(ref);
    case DatarefValueType::Float:
      return XPLMGetDataf(ref);
    case DatarefValueType::Double:
      return XPLMGetDatad(ref);
    case DatarefValueType::IntArray: {
      const int n = std::clamp(XPLMGetDatavi(ref, ints, offset, count), 0, count);
      std::fill(ints + n, ints + count, 0);
      return ints[0];
    }
    case DatarefValueType::FloatArray: {
      const int n = std::clamp(XPLMGetDatavf(ref, floats, offset, count), 0, count);
      std::fill(floats + n, floats + count, 0.0f);
      return floats[0];
    }
  }
  return 0.0;
}

int* spanIntsOf(const Span& s) {
  return s.type == DatarefValueType::IntArray ? gInts + s.elements : nullptr;
}
float* spanFloatsOf(const Span& s) {
  return s.type == DatarefValueType::FloatArray ? gFloats + s.elements : nullptr;
}

// Room for count more elements of an array type in its pool: the first one, or -1.
int takeElements(DatarefValueType type, int count) {
  int& used = type == DatarefValueType::IntArray ? gIntsUsed : gFloatsUsed;
  if (used + count > kMaxSourceElements) return -1;
  used += count;
  return used - count;
}

// Makes s cover [offset, end) as well. A span at the end of its pool grows in place, any
// other moves to the end (what it held is read again: its pass is reset).
bool widen(Span& s, int offset, int end) {
  const int first = std::min<int>(s.offset, offset);
  const int last = std::max<int>(s.offset + s.count, end);
  if (first == s.offset && last == s.offset + s.count) return true;
  int& used = s.type == DatarefValueType::IntArray ? gIntsUsed : gFloatsUsed;
  int at = s.elements;
  if (s.elements + s.count == used) {
    if (s.elements + (last - first) > kMaxSourceElements) return false;
    used = s.elements + (last - first);
  } else {
    at = takeElements(s.type, last - first);
    if (at < 0) return false;
  }
  s.elements = static_cast<int16_t>(at);
  s.offset = static_cast<int16_t>(first);
  s.count = static_cast<int16_t>(last - first);
  s.pass = 0;
  return true;
}

// The span that reads this slice with the others of its dataref: one already there when
// the union stays within kMaxSourceSpan, else a new one. -1 when the table is full.
int spanOf(XPLMDataRef ref, DatarefValueType type, int offset, int count) {
  for (int i = 0; i < gSpanCount; ++i) {
    Span& s = gSpans[i];
    if (s.ref != ref || s.type != type) continue;
    const int first = std::min<int>(s.offset, offset);
    const int last = std::max<int>(s.offset + s.count, offset + count);
    if (last - first <= kMaxSourceSpan) return widen(s, offset, offset + count) ? i : -1;
  }
  if (gSpanCount == kMaxSources) return -1;
  const int at = takeElements(type, count);
  if (at < 0) return -1;
  gSpans[gSpanCount] = Span{ref, 0, static_cast<int16_t>(at), static_cast<int16_t>(offset),
                            static_cast<int16_t>(count), type};
  return gSpanCount++;
}

int intern(XPLMDataRef ref, uint32_t key) {
  for (int i = 0; i < gEntryCount; ++i)
    if (gEntries[i].ref == ref && gEntries[i].key == key) return i;
  if (gEntryCount == kMaxSources) return -1;
  const DatarefValueType type = TypeOf(key);
  int span = -1;
  if (type == DatarefValueType::IntArray || type == DatarefValueType::FloatArray) {
    span = spanOf(ref, type, OffsetOf(key), CountOf(key));
    if (span < 0) return -1;
  }
  gEntries[gEntryCount] = Entry{ref, key, 0, 0.0, 0.0f, static_cast<int16_t>(span),
                                static_cast<int16_t>(publishedRow(ref))};
  return gEntryCount++;
}

}  // namespace

void SourceLink::bind(XPLMDataRef ref, DatarefValueType type, int offset, int count) {
  clear();
  if (ref == nullptr) return;
  const bool array = type == DatarefValueType::IntArray || type == DatarefValueType::FloatArray;
  if (!array) {
    offset = 0;
    count = 1;
  }
  ref_ = ref;
  key_ = pack(std::clamp(offset, 0, 0x7FFF), std::clamp(count, 1, kMaxSliceCount), type);
  const int index = intern(ref, key_);
  entry_ = index >= 0 ? &gEntries[index] : kNoEntry;
  generation_ = gNow.generation;
}

bool SourceLink::shared() const {
  return ref_ != nullptr && entry_ != kNoEntry && generation_ == gNow.generation;
}

double SourceLink::readSlow() const {
  const int* ints = nullptr;
  const float* floats = nullptr;
  return load(&ints, &floats);
}

const int* SourceLink::readInts() const {
  if (ref_ == nullptr || type() != DatarefValueType::IntArray) return nullptr;
  const int* ints = nullptr;
  const float* floats = nullptr;
  load(&ints, &floats);
  return ints;
}

const float* SourceLink::readFloats() const {
  if (ref_ == nullptr || type() != DatarefValueType::FloatArray) return nullptr;
  const int* ints = nullptr;
  const float* floats = nullptr;
  load(&ints, &floats);
  return floats;
}

double SourceLink::load(const int** ints, const float** floats) const {
  if (ref_ == nullptr) return 0.0;
  if (!shared()) {
    *ints = gScratchInts;
    *floats = gScratchFloats;
    return fetch(ref_, type(), offset(), count(), -1, gScratchInts, gScratchFloats);
  }
  Entry& e = *entry_;
  const uint32_t pass = gNow.pass;
  if (e.span < 0) {
    *ints = nullptr;
    *floats = nullptr;
    if (pass != 0 && e.pass == pass) return e.first;
    // The table is a fixed array: a reader of this plugin's own that links a new entry
    // while it answers leaves e where it is.
    const double v = fetch(ref_, type(), 0, 1, e.published, nullptr, nullptr);
    hold(e, v);
    e.pass = pass;  // a write during the fetch has moved the pass on: read again next time
    return v;
  }
  Span& s = gSpans[e.span];
  int* spanInts = spanIntsOf(s);
  float* spanFloats = spanFloatsOf(s);
  const int at = offset() - s.offset;
  *ints = spanInts ? spanInts + at : nullptr;
  *floats = spanFloats ? spanFloats + at : nullptr;
  if (pass != 0 && e.pass == pass) return e.first;
  if (pass == 0 || s.pass != pass) {
    fetch(s.ref, s.type, s.offset, s.count, e.published, spanInts, spanFloats);
    s.pass = pass;
  }
  const double v = *ints ? static_cast<double>(**ints) : static_cast<double>(**floats);
  hold(e, v);
  e.pass = pass;
  return v;
}

SourcePass::SourcePass() {
  if (gPassDepth++ == 0) setPass(nextPass());
}

SourcePass::~SourcePass() {
  if (--gPassDepth == 0) setPass(0);
}

void invalidateSources() {
  if (gNow.pass != 0) setPass(nextPass());
}

void publishSource(XPLMDataRef ref, int (*readInt)(void*), float (*readFloat)(void*),
                   void* refcon) {
  if (ref == nullptr) return;
  int row = publishedRow(ref);
  if (row < 0) {
    if (gPublishedCount == kMaxPublished) return;  // read through the simulator, as any
    row = gPublishedCount++;
  }
  gPublished[row] = Published{ref, readInt, readFloat, refcon};
  for (int i = 0; i < gEntryCount; ++i)
    if (gEntries[i].ref == ref) gEntries[i].published = static_cast<int16_t>(row);
}

void unpublishSources() {
  gPublishedCount = 0;
  for (int i = 0; i < gEntryCount; ++i) gEntries[i].published = -1;
}

void sources_detail::watch(const Entry* e) {
  if (e != kNoEntry) gWatched[e - gEntries] = true;
}

int sourceCount() { return gEntryCount; }

void forgetSources() {
  // Links made before see another generation and read directly.
  ++gNow.generation;
  for (int i = 0; i < gEntryCount; ++i) gEntries[i] = Entry{};
  std::fill(gWatched, gWatched + gEntryCount, false);
  gEntryCount = 0;
  gSpanCount = 0;
  gIntsUsed = 0;
  gFloatsUsed = 0;
}

}  // namespace xpov
