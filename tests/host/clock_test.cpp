// Flight loops on the virtual clock: intervals in seconds and frames, rescheduling by the
// return value, the arguments X-Plane passes.
#include <gtest/gtest.h>

#include <vector>

#include "sdk/xplm.h"
#include "xpsim/sim.h"

namespace {

// Registers flight loops with the simulated X-Plane, runs a set number of frames and compares the
// frames on which they were called. Callback finds its Loop through the refcon, appends a Call and
// returns the next scripted value, which sets the following deadline; Frames then reduces the
// record to frame numbers. Each test resets the simulator so that frames count from 0.
struct Call {
  long frame;
  float sinceLastCall, sinceLastLoop;
  int counter;
};

struct Loop {
  std::vector<Call> calls;
  // Must not be empty, since Callback indexes it on each call.
  std::vector<float> returns;  // what to return on each call; the last repeats
};

float Callback(float sinceLastCall, float sinceLastLoop, int counter, void* refcon) {
  Loop* loop = static_cast<Loop*>(refcon);
  loop->calls.push_back({xpsim::FrameNumber(), sinceLastCall, sinceLastLoop, counter});
  // The call was just appended, so size minus one is its index. With returns {-1, 0}, the first
  // call gives -1, the second 0, and later ones would stay at 0.
  size_t i = std::min(loop->calls.size() - 1, loop->returns.size() - 1);
  return loop->returns[i];
}

std::vector<long> Frames(const Loop& l) {
  std::vector<long> out;
  for (const Call& c : l.calls) out.push_back(c.frame);
  return out;
}

struct ScheduleCase {
  const char* what;
  // Negative counts frames, positive counts seconds, and 0 registers the loop without scheduling
  // it.
  float interval;
  std::vector<float> returns;
  int frames;
  std::vector<long> calledAt;
};

TEST(FlightLoops, IntervalAndReturnValueSchedule) {
  const ScheduleCase cases[] = {
      {"every frame", -1.0f, {-1.0f}, 4, {1, 2, 3, 4}},
      {"every third frame", -3.0f, {-3.0f}, 10, {3, 6, 9}},
      {"half a second at 60 fps", 0.5f, {0.5f}, 95, {30, 60, 90}},
      {"a deadline between frames waits for the next one", 0.02f, {0.02f}, 6, {2, 4, 6}},
      {"returning 0 pauses it", -1.0f, {-1.0f, 0.0f}, 5, {1, 2}},
      {"registered inactive", 0.0f, {-1.0f}, 5, {}},
      {"return switches from frames to seconds", -1.0f, {0.1f}, 20, {1, 7, 13, 19}},
  };
  for (const ScheduleCase& c : cases) {
    SCOPED_TRACE(c.what);
    xpsim::Reset();
    Loop loop{{}, c.returns};
    XPLMRegisterFlightLoopCallback(Callback, c.interval, &loop);
    xpsim::RunFrames(c.frames);
    EXPECT_EQ(Frames(loop), c.calledAt);
  }
}

TEST(FlightLoops, ArgumentsAreElapsedTimesCounterAndRefcon) {
  xpsim::Reset();
  xpsim::RunFrames(10);  // registered at t = 1/6 s
  Loop loop{{}, {0.5f}};
  XPLMRegisterFlightLoopCallback(Callback, 0.5f, &loop);
  xpsim::RunFrames(70);
  // Registered at frame 10, and half a second is 30 frames. The counter checked below is the
  // simulator's frame number, not a count of calls.
  ASSERT_EQ(Frames(loop), (std::vector<long>{40, 70}));
  EXPECT_NEAR(loop.calls[0].sinceLastCall, 0.5, 1e-5);  // since registration
  EXPECT_NEAR(loop.calls[1].sinceLastCall, 0.5, 1e-5);
  EXPECT_NEAR(loop.calls[0].sinceLastLoop, 1.0 / 60, 1e-5);
  EXPECT_EQ(loop.calls[0].counter, 40);
  EXPECT_NEAR(xpsim::SimTime(), 80.0 / 60, 1e-9);
}

TEST(FlightLoops, FrameRateSetsTheClock) {
  xpsim::Reset();
  xpsim::SetFrameRate(20);
  Loop loop{{}, {0.5f}};
  XPLMRegisterFlightLoopCallback(Callback, 0.5f, &loop);
  xpsim::RunSeconds(1.0);
  EXPECT_EQ(xpsim::FrameNumber(), 20);
  EXPECT_EQ(Frames(loop), (std::vector<long>{10, 20}));
}

TEST(FlightLoops, UnregisterStopsCallsAndReRegisterReplacesTheSchedule) {
  xpsim::Reset();
  Loop a{{}, {-1.0f}}, b{{}, {-1.0f}};
  XPLMRegisterFlightLoopCallback(Callback, -1.0f, &a);
  XPLMRegisterFlightLoopCallback(Callback, -1.0f, &b);  // same function, other refcon
  xpsim::RunFrames(2);
  XPLMUnregisterFlightLoopCallback(Callback, &a);
  XPLMRegisterFlightLoopCallback(Callback, -5.0f, &b);  // same pair: rescheduled, not doubled
  xpsim::RunFrames(10);
  EXPECT_EQ(Frames(a), (std::vector<long>{1, 2}));
  // Rescheduled after frame 2 with -5, it is next called on frame 7; from there its return value
  // of -1 applies.
  EXPECT_EQ(Frames(b), (std::vector<long>{1, 2, 7, 8, 9, 10, 11, 12}));
  XPLMUnregisterFlightLoopCallback(Callback, &a);  // twice: nothing
  EXPECT_TRUE(xpsim::Warnings().empty());
}

float UnregistersItself(float, float, int, void* refcon) {
  ++*static_cast<int*>(refcon);
  XPLMUnregisterFlightLoopCallback(UnregistersItself, refcon);
  return -1.0f;
}

TEST(FlightLoops, UnregisteringFromInsideTheLoopIsAMisuse) {
  xpsim::Reset();
  int calls = 0;
  XPLMRegisterFlightLoopCallback(UnregistersItself, -1.0f, &calls);
  xpsim::RunFrames(3);
  // The misuse is warned about but still takes effect: the returned -1 does not bring a second
  // call.
  EXPECT_EQ(calls, 1);
  ASSERT_EQ(xpsim::Warnings().size(), 1u);
  EXPECT_NE(xpsim::Warnings()[0].find("inside"), std::string::npos);
}

int hooked = 0;
TEST(FlightLoops, FrameHooksOutliveReset) {
  int id = xpsim::AddFrameHook([](long) { ++hooked; });
  xpsim::Reset();
  xpsim::RunFrames(3);
  xpsim::RemoveHook(id);
  xpsim::RunFrames(3);
  EXPECT_EQ(hooked, 3);
}

}  // namespace
