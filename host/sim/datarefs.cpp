// Datarefs: the simulator's own (from the embedded table, by profile) and those plugins
// publish through accessors, behind X-Plane's data access API.
#include <algorithm>
#include <cmath>
#include <sstream>
#include <stdexcept>
#include <type_traits>

#include "state.h"

namespace xpsim::detail {

extern const char* const kDatarefTableText;  // host/data/datarefs.tsv, embedded at build

namespace {

// X-Plane 11 publishes these, but simulators before the magnetic autopilot variables
// and the autopilot_state flags did not: the plugin must fall back.
const char* const kLegacyMissing[] = {
    "sim/cockpit/autopilot/autopilot_state",
    "sim/cockpit/autopilot/heading_mag",
    "sim/cockpit/radios/nav1_obs_degm",
    "sim/cockpit/radios/nav2_obs_degm",
};

// One profile's half of a table row. While present is false the other fields keep their defaults,
// and ResetDatarefs skips the row for that profile. size stays 1 for scalars.
struct TypeSpec {
  bool present = false;
  int types = 0;
  int size = 1;
  bool writable = false;
};

// One dataref of the table with its shape under X-Plane 11 and 12. initial holds at least one
// number once Table() has accepted the row: a single one stands for every element, several are
// given element by element.
struct Row {
  std::string path;
  TypeSpec xp11, xp12;
  std::vector<double> initial;
};

// getline yields no cell after a final tab, so "a\tb\t" gives two cells. A row with an empty last
// column therefore fails the column count in Table().
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> out;
  std::string cell;
  std::istringstream in(line);
  while (std::getline(in, cell, '\t')) out.push_back(cell);
  return out;
}

// Turns a type cell and its writability cell into a TypeSpec and throws with the table's line
// number on anything else. "float[8]" with "y" gives xplmType_FloatArray, size 8, writable; "-" is
// accepted only as a pair.
TypeSpec ParseType(const std::string& type, const std::string& writable, int line) {
  TypeSpec t;
  auto fail = [&](const std::string& what) {
    throw std::runtime_error("datarefs.tsv:" + std::to_string(line) + ": " + what);
  };
  if (type == "-") {
    if (writable != "-") fail("an absent dataref has writability '-'");
    return t;
  }
  t.present = true;
  if (writable == "y")
    t.writable = true;
  else if (writable != "n")
    fail("writable must be y or n, not '" + writable + "'");
  std::string base = type;
  size_t bracket = type.find('[');
  if (bracket != std::string::npos) {
    if (type.back() != ']') fail("bad type '" + type + "'");
    base = type.substr(0, bracket);
    // atoi stops at the first character that is no digit, so for "float[8]" it reads "8]" as 8.
    // "int[x]" reads as 0 and is refused below.
    t.size = std::atoi(type.c_str() + bracket + 1);
    if (t.size <= 0) fail("bad array size in '" + type + "'");
    if (base == "int")
      t.types = xplmType_IntArray;
    else if (base == "float")
      t.types = xplmType_FloatArray;
    else
      fail("bad array type '" + type + "'");
    return t;
  }
  if (base == "int")
    t.types = xplmType_Int;
  else if (base == "float")
    t.types = xplmType_Float;
  else if (base == "double")
    t.types = xplmType_Float | xplmType_Double;  // X-Plane's doubles read as float too
  else
    fail("bad type '" + type + "'");
  return t;
}

// Parsed on the first call and kept for the life of the process. If parsing throws, the static
// stays uninitialised and the next call parses again.
const std::vector<Row>& Table() {
  static const std::vector<Row> rows = [] {
    std::vector<Row> out;
    std::istringstream in(kDatarefTableText);
    std::string line;
    int number = 0;
    bool header = true;
    while (std::getline(in, line)) {
      // Blank and comment lines count too, so the number in an error message is the line's place
      // in the file.
      ++number;
      // With CRLF line ends the '\r' would stay in the last cell, where strtod stops at it and the
      // row would be refused.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty() || line[0] == '#') continue;
      std::vector<std::string> c = SplitTabs(line);
      if (header) {  // the column names
        header = false;
        continue;
      }
      if (c.size() != 6)
        throw std::runtime_error("datarefs.tsv:" + std::to_string(number) +
                                 ": expected 6 tab-separated columns, found " +
                                 std::to_string(c.size()));
      Row r;
      r.path = c[0];
      r.xp11 = ParseType(c[1], c[2], number);
      r.xp12 = ParseType(c[3], c[4], number);
      std::istringstream values(c[5]);
      std::string v;
      while (std::getline(values, v, ',')) {
        char* end = nullptr;
        double d = std::strtod(v.c_str(), &end);
        // The end pointer must reach the terminator, so "1.5x" is refused. An empty piece, as in
        // "1,,2", needs its own test because strtod leaves the pointer at the terminator there as
        // well.
        if (v.empty() || *end)
          throw std::runtime_error("datarefs.tsv:" + std::to_string(number) +
                                   ": bad initial value '" + c[5] + "'");
        r.initial.push_back(d);
      }
      if (r.initial.empty())
        throw std::runtime_error("datarefs.tsv:" + std::to_string(number) + ": no initial value");
      out.push_back(std::move(r));
    }
    return out;
  }();
  return rows;
}

double Stored(const Dataref& d, double v) {
  if (d.types & (xplmType_Int | xplmType_IntArray)) return static_cast<double>(IntOf(v));
  if (d.types & xplmType_Double) return v;
  return static_cast<double>(static_cast<float>(v));
}

// The dataref a handle names, or null for a junk or stale one; never reads through it.
[[gnu::always_inline]] inline Dataref* Live(XPLMDataRef ref) {
  uint32_t index = 0, generation = 0;
  if (!SplitDatarefHandle(ref, index, generation)) return nullptr;
  std::vector<DatarefSlot>& slots = S().datarefSlots;
  // FreeSlot raises the slot's generation, so a handle made at generation 3 no longer matches once
  // the slot stands at 4, even when a new dataref lives there.
  if (index >= slots.size() || slots[index].generation != generation) return nullptr;
  return slots[index].ref.get();
}

// Off the hot path: a null handle is counted, any other that names no dataref warned.
[[gnu::noinline, gnu::cold]] Dataref* NotADataref(XPLMDataRef ref, const char* call) {
  if (!ref)
    ++S().nullHandleCalls;
  else
    Warn(std::string(call) + " with a handle that is not a dataref (would crash X-Plane)");
  return nullptr;
}

// Turns a plugin's handle into a dataref for the SDK calls below. An orphaned dataref comes back
// as null without a warning, which makes its reads 0 and its writes do nothing.
[[gnu::always_inline]] inline Dataref* Ref(XPLMDataRef ref, const char* call) {
  Dataref* d = Live(ref);  // null for a null handle too: it has no tag
  if (__builtin_expect(!d, 0)) return NotADataref(ref, call);
  return d->orphaned ? nullptr : d;
}

// Destroys the dataref and makes its old handles stale; the mask keeps the generation within the
// bits a handle can carry. The path map holds raw pointers, so the caller must have dropped the
// entry first, as ResetDatarefs does by clearing the map.
void FreeSlot(Sim& s, uint32_t index) {
  DatarefSlot& slot = s.datarefSlots[index];
  slot.ref.reset();
  slot.generation = (slot.generation + 1) & kDatarefGenerationMask;
  s.freeDatarefSlots.push_back(index);
}

// The gate for SDK writes: a read-only dataref or one without the wanted type bit is refused
// silently, while a junk handle is still reported by Ref.
Dataref* Writable(XPLMDataRef ref, const char* call, int typeBit) {
  Dataref* d = Ref(ref, call);
  if (!d || !d->writable || !(d->types & typeBit)) return nullptr;
  return d;
}

// Journals real changes only. Callers raise the write count themselves, so writing the same value
// again is counted but leaves no line.
void NoteWrite(Dataref& d, int index, double before, double after) {
  if (before != after) JournalDatarefWrite({&d, JournalWrite::Changed, index, after, before});
}

// For a plugin's own dataref the host keeps no value to compare with, so the write is journalled
// whatever it changes.
void NoteAccessorWrite(Dataref& d, double value) {
  ++d.writes;
  JournalDatarefWrite({&d, JournalWrite::AccessorValue, 0, value, 0});
}

// The array form records only the range, not the contents. The count travels in the last field,
// where a Changed entry has the old value.
void NoteAccessorWrite(Dataref& d, int offset, int count) {
  ++d.writes;
  JournalDatarefWrite({&d, JournalWrite::AccessorRange, offset, 0, static_cast<double>(count)});
}

// Uses the first accessor whose type bit and function are both present. Scalars answer for index 0
// only, so with an int and a float array published, index 0 comes from geti and index 3 from
// getvf. An array accessor must report exactly one element copied, otherwise the result is 0.
double ReadOwned(Dataref& d, int index) {
  if (d.types & xplmType_Int && d.geti && index == 0) return d.geti(d.readRefcon);
  if (d.types & xplmType_Double && d.getd && index == 0) return d.getd(d.readRefcon);
  if (d.types & xplmType_Float && d.getf && index == 0) return d.getf(d.readRefcon);
  if (d.types & xplmType_IntArray && d.getvi) {
    int v = 0;
    return d.getvi(d.readRefcon, &v, index, 1) == 1 ? v : 0;
  }
  if (d.types & xplmType_FloatArray && d.getvf) {
    float v = 0;
    return d.getvf(d.readRefcon, &v, index, 1) == 1 ? v : 0;
  }
  return 0;
}

// Same order of choice as ReadOwned. It neither checks writable nor counts or journals the write;
// a value with no matching setter is dropped.
void WriteOwned(Dataref& d, double value, int index) {
  if (d.types & xplmType_Int && d.seti && index == 0) return d.seti(d.writeRefcon, IntOf(value));
  if (d.types & xplmType_Double && d.setd && index == 0) return d.setd(d.writeRefcon, value);
  if (d.types & xplmType_Float && d.setf && index == 0) return d.setf(d.writeRefcon, static_cast<float>(value));
  if (d.types & xplmType_IntArray && d.setvi) {
    int v = IntOf(value);
    return d.setvi(d.writeRefcon, &v, index, 1);
  }
  if (d.types & xplmType_FloatArray && d.setvf) {
    float v = static_cast<float>(value);
    return d.setvf(d.writeRefcon, &v, index, 1);
  }
}

}  // namespace

void ResetDatarefs(const std::string& profile, bool keepPublished) {
  const bool xp12 = profile == "xp12";
  const bool legacy = profile == "legacy";
  if (!xp12 && !legacy && profile != "xp11")
    throw std::invalid_argument("unknown profile '" + profile + "' (xp12, xp11 or legacy)");
  // The profile check and the parsing of the table can throw, so both come before the first change
  // to the shared state.
  const std::vector<Row>& rows = Table();
  Sim& s = S();
  SettleJournalWrites();  // pending lines name datarefs that may go now
  s.profile = profile;
  s.datarefs.clear();
  s.freeDatarefSlots.clear();
  // Freed from the top down, so slots are handed out again from the bottom up.
  for (size_t i = s.datarefSlots.size(); i-- > 0;) {
    // The free list was just emptied, so slots that were already free pass through FreeSlot again
    // to get back on it. Datarefs taken out of the map by HideDataref are still in their slots and
    // go here too. Withdrawn accessors count as owned and survive when keepPublished is set.
    DatarefSlot& slot = s.datarefSlots[i];
    if (slot.ref && keepPublished && slot.ref->owned)
      s.datarefs[slot.ref->path] = slot.ref.get();
    else
      FreeSlot(s, static_cast<uint32_t>(i));
  }
  if (!keepPublished) s.nullHandleCalls = 0;
  for (const Row& r : rows) {
    // "legacy" uses the X-Plane 11 columns and then leaves out the names in kLegacyMissing.
    const TypeSpec& t = xp12 ? r.xp12 : r.xp11;
    if (!t.present) continue;
    if (legacy && std::find(std::begin(kLegacyMissing), std::end(kLegacyMissing), r.path) !=
                      std::end(kLegacyMissing))
      continue;
    if (s.datarefs.count(r.path)) continue;  // a plugin publishes that name here
    Dataref* d = AddDataref(r.path);
    d->types = t.types;
    d->size = t.size;
    d->writable = t.writable;
    // A single initial value fills the whole array; a list fills the leading elements and leaves
    // the rest 0. For float[4], "5" gives 5,5,5,5 and "1,2" gives 1,2,0,0. Values beyond the size
    // are ignored.
    d->values.assign(t.size, r.initial.size() == 1 ? r.initial[0] : 0.0);
    for (size_t i = 0; i < r.initial.size() && i < d->values.size() && r.initial.size() > 1; ++i)
      d->values[i] = r.initial[i];
    for (double& v : d->values) v = Stored(*d, v);
  }
}

// Puts a blank dataref into a slot and the path map; the caller fills in type, size and values.
// The path must not be in the map already, as its entry would be overwritten. The returned pointer
// stays good when the slot vector grows, because each slot only points to its dataref.
Dataref* AddDataref(std::string path) {
  Sim& s = S();
  uint32_t index = 0;
  if (!s.freeDatarefSlots.empty()) {
    index = s.freeDatarefSlots.back();
    s.freeDatarefSlots.pop_back();
  } else {
    // The new index equals the current size, so a size equal to the mask still fits and one more
    // does not.
    if (s.datarefSlots.size() > kDatarefIndexMask)
      throw std::length_error("more datarefs than handles can name");
    index = static_cast<uint32_t>(s.datarefSlots.size());
    s.datarefSlots.emplace_back();
  }
  DatarefSlot& slot = s.datarefSlots[index];
  slot.ref = std::make_unique<Dataref>();
  Dataref* d = slot.ref.get();
  d->path = std::move(path);
  d->handle = DatarefHandle(index, slot.generation);
  s.datarefs[d->path] = d;
  return d;
}

// Lookup for the host's own functions. Unlike XPLMFindDataRef it treats a withdrawn dataref as
// missing.
Dataref* FindPath(const std::string& path) {
  auto it = S().datarefs.find(path);
  if (it == S().datarefs.end() || it->second->orphaned) return nullptr;
  return it->second;
}

}  // namespace xpsim::detail

namespace xpsim {
using namespace detail;

std::vector<std::string> Profiles() { return {"xp12", "xp11", "legacy"}; }

// Refused unless the plugin state is None. The name is checked here so that an unknown profile
// gives false instead of the exception ResetDatarefs would throw.
bool SetProfile(const std::string& profile) {
  if (CurrentPluginState() != PluginState::None) return false;
  auto known = Profiles();
  if (std::find(known.begin(), known.end(), profile) == known.end()) return false;
  ResetDatarefs(profile, true);  // the plugin-published datarefs keep their handles
  ProfileVersions(profile);
  return true;
}

bool HasDataref(const std::string& path) { return FindPath(path) != nullptr; }

int DatarefTypes(const std::string& path) {
  Dataref* d = FindPath(path);
  return d ? d->types : 0;
}

// A plugin's array has no size stored here, so its accessor is asked with a null buffer, which by
// the SDK's convention returns the element count.
int DatarefSize(const std::string& path) {
  Dataref* d = FindPath(path);
  if (!d) return 0;
  if (!d->owned) return d->size;
  if (d->types & xplmType_IntArray && d->getvi) return d->getvi(d->readRefcon, nullptr, 0, 0);
  if (d->types & xplmType_FloatArray && d->getvf) return d->getvf(d->readRefcon, nullptr, 0, 0);
  return 1;
}

bool DatarefWritable(const std::string& path) {
  Dataref* d = FindPath(path);
  return d && d->writable;
}

// Reads whatever type the dataref has as a double; a missing path or an index out of range gives
// 0.
double GetValue(const std::string& path, int index) {
  Dataref* d = FindPath(path);
  if (!d || index < 0) return 0;
  if (d->owned) return ReadOwned(*d, index);
  return index < static_cast<int>(d->values.size()) ? d->values[index] : 0;
}

// The host's way to set a value: it works on read-only datarefs too and adds nothing to the write
// count or the journal. A simulator value is rounded to its type by Stored.
void SetValue(const std::string& path, double value, int index) {
  Dataref* d = FindPath(path);
  if (!d || index < 0) return;
  if (d->owned) return WriteOwned(*d, value, index);
  if (index < static_cast<int>(d->values.size())) d->values[index] = Stored(*d, value);
}

std::vector<std::string> DatarefPaths() {
  std::vector<std::string> out;
  for (auto& [path, d] : S().datarefs)
    if (!d->orphaned) out.push_back(path);
  std::sort(out.begin(), out.end());
  return out;
}

// A withdrawn accessor's name is still in the map and is refused like a live one, whereas a hidden
// name can be created again and gets a new handle. Requiring size 1 or more guarantees the
// values[0] that the scalar calls read.
bool AddSimDataref(const std::string& path, int types, int size, bool writable) {
  if (path.empty() || S().datarefs.count(path) || size < 1) return false;
  Dataref* d = AddDataref(path);
  d->types = types;
  d->size = size;
  d->writable = writable;
  d->values.assign(size, 0.0);
  Journal("dataref " + path + " created");
  return true;
}

// Only lookups by path lose the dataref: a handle fetched earlier goes on reading and writing it
// until ResetDatarefs frees the slot.
bool HideDataref(const std::string& path) {
  Sim& s = S();
  auto it = s.datarefs.find(path);
  if (it == s.datarefs.end() || it->second->owned) return false;
  s.datarefs.erase(it);  // the object and its handle stay valid
  return true;
}

long NullHandleCalls() { return S().nullHandleCalls; }

// Goes to the map directly rather than through FindPath, so the count can still be read after the
// accessor was withdrawn.
long DatarefWriteCount(const std::string& path) {
  auto it = S().datarefs.find(path);
  return it == S().datarefs.end() ? 0 : it->second->writes;
}

}  // namespace xpsim

// ---- The SDK -------------------------------------------------------------------------------
using namespace xpsim;
using namespace xpsim::detail;

XPLMDataRef XPLMFindDataRef(const char* inDataRefName) {
  if (!inDataRefName) return nullptr;
  auto it = S().datarefs.find(inDataRefName);
  // An orphaned dataref keeps its handle, as in X-Plane; it reads 0.
  return it == S().datarefs.end() ? nullptr : it->second->handle;
}

XPLMDataTypeID XPLMGetDataRefTypes(XPLMDataRef inDataRef) {
  Dataref* d = Ref(inDataRef, "XPLMGetDataRefTypes");
  return d ? d->types : xplmType_Unknown;
}

int XPLMCanWriteDataRef(XPLMDataRef inDataRef) {
  Dataref* d = Ref(inDataRef, "XPLMCanWriteDataRef");
  return d && d->writable ? 1 : 0;
}

// The type must match exactly: a float dataref read through this call gives 0, not a converted
// value. The other getters follow the same rule with their own type bit.
int XPLMGetDatai(XPLMDataRef inDataRef) {
  Dataref* d = Ref(inDataRef, "XPLMGetDatai");
  if (!d || !(d->types & xplmType_Int)) return 0;
  if (d->owned) return d->geti ? d->geti(d->readRefcon) : 0;
  return detail::IntOf(d->values[0]);
}

void XPLMSetDatai(XPLMDataRef inDataRef, int inValue) {
  Dataref* d = Writable(inDataRef, "XPLMSetDatai", xplmType_Int);
  if (!d) return;
  if (d->owned) {
    if (!d->seti) return;
    // Noted before the setter runs, so whatever the setter itself journals comes after the write
    // that caused it. Without a setter nothing is counted.
    NoteAccessorWrite(*d, static_cast<double>(inValue));
    d->seti(d->writeRefcon, inValue);
    return;
  }
  double before = d->values[0];
  d->values[0] = inValue;
  ++d->writes;
  NoteWrite(*d, 0, before, d->values[0]);
}

float XPLMGetDataf(XPLMDataRef inDataRef) {
  Dataref* d = Ref(inDataRef, "XPLMGetDataf");
  if (!d || !(d->types & xplmType_Float)) return 0;
  if (d->owned) return d->getf ? d->getf(d->readRefcon) : 0;
  return static_cast<float>(d->values[0]);
}

void XPLMSetDataf(XPLMDataRef inDataRef, float inValue) {
  Dataref* d = Writable(inDataRef, "XPLMSetDataf", xplmType_Float);
  if (!d) return;
  if (d->owned) {
    if (!d->setf) return;
    NoteAccessorWrite(*d, static_cast<double>(inValue));
    d->setf(d->writeRefcon, inValue);
    return;
  }
  double before = d->values[0];
  // A dataref of the table's double type takes float writes too and then holds only float
  // precision: 0.1f is stored as about 0.1000000015.
  d->values[0] = inValue;
  ++d->writes;
  NoteWrite(*d, 0, before, d->values[0]);
}

double XPLMGetDatad(XPLMDataRef inDataRef) {
  Dataref* d = Ref(inDataRef, "XPLMGetDatad");
  if (!d || !(d->types & xplmType_Double)) return 0;
  if (d->owned) return d->getd ? d->getd(d->readRefcon) : 0;
  return d->values[0];
}

// Needs the double bit, so a dataref that is only float ignores this call.
void XPLMSetDatad(XPLMDataRef inDataRef, double inValue) {
  Dataref* d = Writable(inDataRef, "XPLMSetDatad", xplmType_Double);
  if (!d) return;
  if (d->owned) {
    if (!d->setd) return;
    NoteAccessorWrite(*d, static_cast<double>(inValue));
    d->setd(d->writeRefcon, inValue);
    return;
  }
  double before = d->values[0];
  d->values[0] = inValue;
  ++d->writes;
  NoteWrite(*d, 0, before, d->values[0]);
}

namespace {

// Copies what overlaps the request and returns the number copied; a null buffer asks for the size
// instead. With 8 elements, offset 6 and max 4, n is min(4, 2) = 2.
template <typename T>
int ReadArray(Dataref& d, T* out, int offset, int max) {
  const int size = static_cast<int>(d.values.size());
  if (!out) return size;
  if (offset < 0 || max <= 0 || offset >= size) return 0;
  const int n = std::min(max, size - offset);
  for (int i = 0; i < n; ++i) {
    if constexpr (std::is_same_v<T, int>) out[i] = detail::IntOf(d.values[offset + i]);
    else out[i] = static_cast<T>(d.values[offset + i]);
  }
  return n;
}

// Counts as one write however many elements it covers, even when the range is invalid and nothing
// is stored. Elements past the end are dropped, and each one that changes gets its own journal
// entry.
template <typename T>
void WriteArray(Dataref& d, const T* in, int offset, int count) {
  const int size = static_cast<int>(d.values.size());
  ++d.writes;
  if (!in || offset < 0 || count <= 0 || offset >= size) return;
  const int n = std::min(count, size - offset);
  for (int i = 0; i < n; ++i) {
    double before = d.values[offset + i];
    d.values[offset + i] = static_cast<double>(in[i]);
    NoteWrite(d, offset + i, before, d.values[offset + i]);
  }
}

}  // namespace

int XPLMGetDatavi(XPLMDataRef inDataRef, int* outValues, int inOffset, int inMax) {
  Dataref* d = Ref(inDataRef, "XPLMGetDatavi");
  if (!d || !(d->types & xplmType_IntArray)) return 0;
  // The accessor gets the arguments as they came, null buffer and offset included; clipping is up
  // to the plugin.
  if (d->owned) return d->getvi ? d->getvi(d->readRefcon, outValues, inOffset, inMax) : 0;
  return ReadArray(*d, outValues, inOffset, inMax);
}

void XPLMSetDatavi(XPLMDataRef inDataRef, int* inValues, int inoffset, int inCount) {
  Dataref* d = Writable(inDataRef, "XPLMSetDatavi", xplmType_IntArray);
  if (!d) return;
  if (d->owned) {
    if (!d->setvi) return;
    NoteAccessorWrite(*d, inoffset, inCount);
    d->setvi(d->writeRefcon, inValues, inoffset, inCount);
    return;
  }
  WriteArray(*d, inValues, inoffset, inCount);
}

int XPLMGetDatavf(XPLMDataRef inDataRef, float* outValues, int inOffset, int inMax) {
  Dataref* d = Ref(inDataRef, "XPLMGetDatavf");
  if (!d || !(d->types & xplmType_FloatArray)) return 0;
  if (d->owned) return d->getvf ? d->getvf(d->readRefcon, outValues, inOffset, inMax) : 0;
  return ReadArray(*d, outValues, inOffset, inMax);
}

void XPLMSetDatavf(XPLMDataRef inDataRef, float* inValues, int inoffset, int inCount) {
  Dataref* d = Writable(inDataRef, "XPLMSetDatavf", xplmType_FloatArray);
  if (!d) return;
  if (d->owned) {
    if (!d->setvf) return;
    NoteAccessorWrite(*d, inoffset, inCount);
    d->setvf(d->writeRefcon, inValues, inoffset, inCount);
    return;
  }
  WriteArray(*d, inValues, inoffset, inCount);
}

// A new name gets a fresh dataref, a withdrawn one is revived under its old handle, and a name in
// use, the simulator's own included, is refused with a warning and null.
XPLMDataRef XPLMRegisterDataAccessor(const char* inDataName, XPLMDataTypeID inDataType,
                                     int inIsWritable, XPLMGetDatai_f inReadInt,
                                     XPLMSetDatai_f inWriteInt, XPLMGetDataf_f inReadFloat,
                                     XPLMSetDataf_f inWriteFloat, XPLMGetDatad_f inReadDouble,
                                     XPLMSetDatad_f inWriteDouble, XPLMGetDatavi_f inReadIntArray,
                                     XPLMSetDatavi_f inWriteIntArray,
                                     XPLMGetDatavf_f inReadFloatArray,
                                     XPLMSetDatavf_f inWriteFloatArray, XPLMGetDatab_f inReadData,
                                     XPLMSetDatab_f inWriteData, void* inReadRefcon,
                                     void* inWriteRefcon) {
  if (!inDataName || !*inDataName) return nullptr;
  Sim& s = S();
  Dataref* d = nullptr;
  auto it = s.datarefs.find(inDataName);
  if (it != s.datarefs.end()) {
    if (!it->second->orphaned) {
      Warn(std::string("XPLMRegisterDataAccessor: ") + inDataName + " is already published");
      return nullptr;
    }
    d = it->second;  // an orphan gets its provider back and keeps its handle
    SettleJournalWrites();  // its earlier writes are told as they were
  } else {
    d = AddDataref(inDataName);
  }
  // Assigning a blank Dataref clears every field, including the orphaned flag and the write count,
  // so the handle has to be saved across it.
  const XPLMDataRef handle = d->handle;
  *d = Dataref{};
  d->handle = handle;
  d->path = inDataName;
  d->owned = true;
  d->types = inDataType;
  d->writable = inIsWritable != 0;
  d->geti = inReadInt;
  d->seti = inWriteInt;
  d->getf = inReadFloat;
  d->setf = inWriteFloat;
  d->getd = inReadDouble;
  d->setd = inWriteDouble;
  d->getvi = inReadIntArray;
  d->setvi = inWriteIntArray;
  d->getvf = inReadFloatArray;
  d->setvf = inWriteFloatArray;
  d->getb = inReadData;
  d->setb = inWriteData;
  d->readRefcon = inReadRefcon;
  d->writeRefcon = inWriteRefcon;
  d->byPlugin = PluginLoaded();
  Journal("dataref " + d->path + " published (type " + std::to_string(inDataType) +
          (d->writable ? ", writable)" : ", read-only)"));
  return d->handle;
}

// The dataref is emptied but keeps its slot and path, so handles that others hold stay valid and a
// later registration can revive it. A second call on the same handle does nothing, since Ref gives
// null for an orphan.
void XPLMUnregisterDataAccessor(XPLMDataRef inDataRef) {
  Dataref* d = Ref(inDataRef, "XPLMUnregisterDataAccessor");
  if (!d) return;
  if (!d->owned) {
    Warn("XPLMUnregisterDataAccessor on the simulator's own " + d->path);
    return;
  }
  // Pending journal entries point to this dataref, so they are written out while its path and
  // values are still there.
  SettleJournalWrites();
  std::string path = d->path;
  long writes = d->writes;
  const XPLMDataRef handle = d->handle;
  *d = Dataref{};
  d->handle = handle;
  d->path = path;
  // Staying owned is what lets the dataref survive a SetProfile and makes HideDataref refuse it.
  d->owned = true;
  d->orphaned = true;
  d->writes = writes;
  Journal("dataref " + path + " withdrawn");
}
