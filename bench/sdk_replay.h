// Recording the SDK calls of a piece of plugin work (sdk_counting.h writes them down) and
// replaying its reads alone: what the host costs that work, and its floor (each source
// read once). Include after sdk_counting.h.
#pragma once

#include <algorithm>
#include <utility>
#include <vector>

#include "sdk_counting.h"

namespace xpov::bench {

template <typename Pass>
std::vector<SdkCall> Record(Pass&& pass) {
  std::vector<SdkCall> log;
  log.reserve(1 << 14);
  gCallLog = &log;
  pass();
  gCallLog = nullptr;
  return log;
}

// The reads of a pass, each source once, at every depth (an accessor's own reads count).
inline std::vector<SdkCall> DistinctReads(const std::vector<SdkCall>& calls) {
  std::vector<SdkCall> out;
  for (const SdkCall& c : calls)
    if (IsRead(c.fn) && std::none_of(out.begin(), out.end(),
                                     [&](const SdkCall& o) { return o.SameSource(c); }))
      out.push_back(c);
  return out;
}

// What the plugin itself calls (an accessor's reads come with the call that reaches it),
// optionally each source once.
inline std::vector<SdkCall> PluginCalls(const std::vector<SdkCall>& calls, bool distinct) {
  std::vector<SdkCall> out;
  for (const SdkCall& c : calls)
    if (c.depth == 0 && (!distinct || std::none_of(out.begin(), out.end(), [&](const SdkCall& o) {
                           return o.SameSource(c);
                         })))
      out.push_back(c);
  return out;
}

// Replays reads through the same forwarders the plugin's calls take. False when a call is
// no read that can be made again (a write, a command, a lookup by name).
class Replay {
 public:
  bool Load(std::vector<SdkCall> calls) {
    calls_ = std::move(calls);
    size_t most = 1;
    for (const SdkCall& c : calls_) {
      if (!IsRead(c.fn) || c.fn == Sdk::FindDataRef) return false;
      most = std::max(most, static_cast<size_t>(std::max(c.count, 0)));
    }
    ints_.assign(most, 0);
    floats_.assign(most, 0);
    return true;
  }
  size_t Calls() const { return calls_.size(); }
  double Run() {
    double sum = 0;
    for (const SdkCall& c : calls_) {
      XPLMDataRef r = const_cast<void*>(c.target);
      switch (c.fn) {
        case Sdk::GetDatai: sum += XPLMGetDatai(r); break;
        case Sdk::GetDataf: sum += XPLMGetDataf(r); break;
        case Sdk::GetDatad: sum += XPLMGetDatad(r); break;
        case Sdk::GetDatavi:
          sum += XPLMGetDatavi(r, c.noBuffer ? nullptr : ints_.data(), c.offset, c.count) + ints_[0];
          break;
        case Sdk::GetDatavf:
          sum += XPLMGetDatavf(r, c.noBuffer ? nullptr : floats_.data(), c.offset, c.count) +
                 floats_[0];
          break;
        case Sdk::GetDataRefTypes: sum += XPLMGetDataRefTypes(r); break;
        default: break;
      }
    }
    return sum;
  }

 private:
  std::vector<SdkCall> calls_;
  std::vector<int> ints_;
  std::vector<float> floats_;
};

}  // namespace xpov::bench
