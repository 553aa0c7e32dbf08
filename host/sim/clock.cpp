// The virtual clock and flight loops. A frame: frame hooks, the due flight loops in
// registration order, then every visible window draws, in creation order.
#include <algorithm>
#include <cmath>

#include "state.h"

namespace xpsim::detail {

void RunFrameHooks(long frame);
void DrawWindows();

namespace {

// Intervals arrive as floats: 0.1f is a hair above 0.1 s, and should still fall on the
// frame at 0.1 s.
constexpr double kEpsilon = 1e-6;

double Now() { return S().time; }

void Schedule(FlightLoop& loop, float interval) {
  Sim& s = S();
  if (interval == 0.0f || std::isnan(interval)) {
    loop.active = false;
    return;
  }
  loop.active = true;
  if (interval > 0) {
    loop.byFrames = false;
    loop.dueTime = Now() + interval;
  } else {
    loop.byFrames = true;
    loop.dueFrame = s.frame + std::max(1L, static_cast<long>(-interval));
  }
}

FlightLoop* Find(XPLMFlightLoop_f fn, void* refcon) {
  for (auto& l : S().loops)
    if (!l->removed && l->fn == fn && l->refcon == refcon) return l.get();
  return nullptr;
}

}  // namespace

void RunFrame() {
  Sim& s = S();
  ++s.frame;
  // Time as a sum of whole frames at 60 fps stays exact enough: ticks are compared with
  // an epsilon.
  s.time = static_cast<double>(s.frame - s.rateFrame) / s.fps + s.rateTime;
  const double now = Now();
  RunFrameHooks(s.frame);
  s.inFlightLoop = true;
  const size_t count = s.loops.size();  // loops registered meanwhile start next frame
  for (size_t i = 0; i < count && i < s.loops.size(); ++i) {
    FlightLoop* loop = s.loops[i].get();
    if (loop->removed || !loop->active) continue;
    const bool due = loop->byFrames ? s.frame >= loop->dueFrame : now + kEpsilon >= loop->dueTime;
    if (!due) continue;
    s.runningLoop = loop;
    float next = loop->fn(static_cast<float>(now - loop->lastCallTime),
                          static_cast<float>(now - s.lastLoopTime), static_cast<int>(s.frame),
                          loop->refcon);
    s.runningLoop = nullptr;
    if (loop->removed) continue;
    loop->lastCallTime = now;
    Schedule(*loop, next);
  }
  s.inFlightLoop = false;
  s.loops.erase(std::remove_if(s.loops.begin(), s.loops.end(),
                               [](const std::unique_ptr<FlightLoop>& l) { return l->removed; }),
                s.loops.end());
  s.lastLoopTime = now;
  DrawWindows();
}

}  // namespace xpsim::detail

namespace xpsim {
using namespace detail;

void RunFrames(int n) {
  for (int i = 0; i < n; ++i) RunFrame();
}

void RunSeconds(double seconds) {
  if (seconds <= 0) return;
  RunFrames(static_cast<int>(std::ceil(seconds * S().fps - 1e-6)));
}

long FrameNumber() { return S().frame; }
double SimTime() { return S().time; }

void SetFrameRate(int framesPerSecond) {
  if (framesPerSecond <= 0) return;
  // The time already run stays; later frames are counted at the new rate.
  Sim& s = S();
  s.rateFrame = s.frame;
  s.rateTime = s.time;
  s.fps = framesPerSecond;
}

int FrameRate() { return S().fps; }

}  // namespace xpsim

using namespace xpsim;
using namespace xpsim::detail;

void XPLMRegisterFlightLoopCallback(XPLMFlightLoop_f inFlightLoop, float inInterval,
                                    void* inRefcon) {
  if (!inFlightLoop) return;
  Sim& s = S();
  FlightLoop* loop = Find(inFlightLoop, inRefcon);
  if (!loop) {
    s.loops.push_back(std::make_unique<FlightLoop>());
    loop = s.loops.back().get();
    loop->fn = inFlightLoop;
    loop->refcon = inRefcon;
    loop->byPlugin = PluginLoaded();
  }
  loop->lastCallTime = s.time;
  Schedule(*loop, inInterval);
}

void XPLMUnregisterFlightLoopCallback(XPLMFlightLoop_f inFlightLoop, void* inRefcon) {
  Sim& s = S();
  FlightLoop* loop = Find(inFlightLoop, inRefcon);
  if (!loop) return;
  if (s.runningLoop == loop)
    Warn("XPLMUnregisterFlightLoopCallback called from inside that flight loop");
  loop->removed = true;
  if (!s.inFlightLoop)
    s.loops.erase(std::remove_if(s.loops.begin(), s.loops.end(),
                                 [](const std::unique_ptr<FlightLoop>& l) { return l->removed; }),
                  s.loops.end());
}
