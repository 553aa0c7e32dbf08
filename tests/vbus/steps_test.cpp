// The bus's scenario steps, run the way a scenario line runs them.
#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <string>
#include <thread>

#include "device/hid/vbus_abi.h"
#include "xpsim/scenario.h"
#include "xpsim/vbus.h"

// These tests drive the virtual bus through whole scenario lines and check both the outcome and
// the error text. RunStep finds the registered step for a line and runs it, while the fixture
// plays the plugin's side through the C function table returned here. A reader thread stays in
// read to take input reports, and Send writes feature reports that the expect steps then look for.
// The bus is shared by the whole process, so the fixture resets it before and after each test.
extern "C" const XPOVVbusApi* XPOVSim_VirtualHidBus(void);

namespace xpsim {
namespace {

using namespace std::chrono_literals;

struct Outcome {
  bool ok = false;
  std::string error;
};

// Longest registered verb that starts the line wins, as in a scenario file.
Outcome RunStep(const std::string& line) {
  std::vector<std::string> words;
  EXPECT_TRUE(SplitWords(line, words)) << line;
  const StepInfo* best = nullptr;
  size_t bestWords = 0;
  for (const StepInfo& s : RegisteredSteps()) {
    std::vector<std::string> verb;
    SplitWords(s.verb, verb);
    // A verb longer than the line is skipped first, since std::equal would otherwise read past the
    // end of words. Asking for strictly more words than the best so far lets a two-word verb beat
    // a one-word one, and keeps the first registered on a tie.
    if (verb.size() > words.size() || verb.size() <= bestWords) continue;
    if (std::equal(verb.begin(), verb.end(), words.begin())) {
      best = &s;
      bestWords = verb.size();
    }
  }
  if (!best) return {false, "no step for: " + line};
  StepContext ctx;
  ctx.file = "test";
  ctx.line = 1;
  ctx.text = line;
  // Only the words after the verb become arguments: with the verb "press", the line "press OV-B8 1
  // 3" passes OV-B8, 1 and 3.
  ctx.args.assign(words.begin() + long(bestWords), words.end());
  std::ostringstream out;
  ctx.out = &out;
  const bool ok = best->run(ctx);
  return {ok, ctx.error};
}

class StepsTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetBus(); }
  void TearDown() override {
    // The reader must be gone before the bus is reset, as its thread uses an open handle. A
    // std::thread destroyed while still joinable would also end the whole program.
    StopReader();
    ResetBus();
  }

  // A reader like the plugin's: reads and comes back for more until stopped.
  void StartReader(const std::string& unit) {
    handle = api->open(api->ctx, UnitPath(unit).c_str());
    // A failed ASSERT leaves only this helper, not the test. No thread has started then and handle
    // is null, so StopReader has nothing to do.
    ASSERT_NE(handle, nullptr);
    reader = std::thread([this] {
      uint8_t buf[16];
      int n;
      // Any result of zero or less ends the thread, which is how a cancelled read lets StopReader
      // join it.
      while ((n = api->read(api->ctx, handle, buf, sizeof buf, -1)) > 0) {
        // The report is stored and counted before the next read call. Tests look at both as soon
        // as a step returns, so the reader's coming back must mean that the previous report is
        // fully recorded.
        last = std::vector<uint8_t>(buf, buf + n);
        ++reads;
      }
    });
  }
  void StopReader() {
    if (!handle) return;
    // The order matters: cancel gets the waiting read to return, join waits for the thread to
    // finish, and only then is the handle closed, so no read is using it.
    api->cancel(api->ctx, handle);
    reader.join();
    api->close(api->ctx, handle);
    // Clearing the handle makes a second call do nothing, so a test may stop its reader before
    // TearDown does.
    handle = nullptr;
  }
  bool Send(const std::string& unit, std::vector<uint8_t> r) {
    // Each send has a handle of its own, so it works with or without a running reader. Only an
    // answer of exactly 1 counts as success.
    void* h = api->open(api->ctx, UnitPath(unit).c_str());
    const bool ok = api->send_feature(api->ctx, h, r.data(), int(r.size())) == 1;
    api->close(api->ctx, h);
    return ok;
  }

  const XPOVVbusApi* api = XPOVSim_VirtualHidBus();
  void* handle = nullptr;
  std::thread reader;
  std::vector<uint8_t> last;  // written by the reader, read after WaitInputConsumed
  std::atomic<int> reads{0};
};

TEST_F(StepsTest, PlugUnplugAndTheFormsOfAUnit) {
  // The rows run in order on one bus and build on each other. The first two make OV-B8 units 1 and
  // 2, the second also named "left"; unit 1 is later unplugged and comes back on another port.
  const struct {
    const char* line;
    bool ok;
    const char* errorHas;
  } kSteps[] = {
      {"plug OV-B8", true, ""},
      {"plug OV-B8 left vbus:/port3", true, ""},
      {"plug OV-R1 1", true, ""},  // the next OV-R1 may be named by its number
      {"plug OV-R1 3", false, "not the next unit"},
      {"plug OV-B8 1", false, "plugged in already"},
      {"unplug OV-B8 1", true, ""},
      {"unplug OV-B8.1", false, "unplugged already"},
      {"plug OV-B8.1 vbus:/port9", true, ""},
      {"unplug left", true, ""},
      {"plug left", true, ""},
      {"plug left again", false, "only a path"},
      {"plug OV-Q9", false, "no module model"},
      {"plug", false, "usage"},
      {"unplug OV-S8 1", false, "no unit OV-S8 1"},
      {"unplug OV-B8 2 extra", false, "usage"},
  };
  for (const auto& s : kSteps) {
    const Outcome o = RunStep(s.line);
    EXPECT_EQ(o.ok, s.ok) << s.line << ": " << o.error;
    EXPECT_NE(o.error.find(s.errorHas), std::string::npos) << s.line << ": " << o.error;
  }
  // Unit 1 took the new path it was plugged in with, while unit 2 still has port3 although it was
  // unplugged and plugged in again by name.
  EXPECT_EQ(UnitPath("OV-B8 1"), "vbus:/port9");
  EXPECT_EQ(UnitPath("OV-B8 2"), "vbus:/port3");
  EXPECT_TRUE(IsPlugged("left"));
}

TEST_F(StepsTest, InputStepsHandTheirReportToTheReader) {
  Plug("OV-B8");
  Plug("OV-TL6");
  Plug("OV-KB12");
  // Only the OV-B8 gets a reader; the other two units stay unread for the lost-report check
  // further down.
  StartReader("OV-B8 1");
  EXPECT_TRUE(RunStep("press OV-B8 1 3").ok);
  EXPECT_EQ(reads.load(), 1);
  // The first byte is the report id and the second holds one bit per button, so button 3 is 1 << 2
  // = 0x04.
  EXPECT_EQ(last, (std::vector<uint8_t>{1, 0x04}));
  EXPECT_TRUE(RunStep("switch OV-B8.1 1 on").ok);
  EXPECT_TRUE(RunStep("release OV-B8 1 3").ok);
  // With button 3 held, switch 1 adds bit 0 and makes 0x05; releasing the button leaves 0x01.
  EXPECT_EQ(last, (std::vector<uint8_t>{1, 0x01}));
  EXPECT_TRUE(RunStep("raw OV-B8 1 01 ff").ok);
  EXPECT_EQ(last, (std::vector<uint8_t>{1, 0xFF}));
  // Hex bytes may be written apart or run together: "0102" is the id 01 followed by 02.
  EXPECT_TRUE(RunStep("raw OV-B8 1 0102").ok);
  EXPECT_EQ(last, (std::vector<uint8_t>{1, 0x02}));
  EXPECT_EQ(reads.load(), 5);
  // A raw report leaves the unit's state alone: repeated reports carry switch 1 again.
  EXPECT_TRUE(RunStep("resend OV-B8 1 3").ok);
  // The resend adds three reports to the five counted so far.
  EXPECT_EQ(reads.load(), 8);
  EXPECT_EQ(last, (std::vector<uint8_t>{1, 0x01}));

  // Nobody reads the other units: the step still holds (the report is lost, as on hardware).
  EXPECT_TRUE(RunStep("lever OV-TL6 1 B 128").ok);
  EXPECT_TRUE(RunStep("lever-switch OV-TL6 1 0 on").ok);
  EXPECT_TRUE(RunStep("turn OV-KB12 1 C -4").ok);
  // The lever and the lever switch each lost one report. The knob turn went to another unit and is
  // not counted here.
  EXPECT_EQ(InputReportsLost("OV-TL6 1"), 2);

  const struct {
    const char* line;
    const char* errorHas;
  } kBad[] = {
      {"press OV-B8 1", "usage"},           {"press OV-B8 1 9", "buttons/switches 1 to 8"},
      {"press OV-B8 1 x", "button number"}, {"switch OV-B8 1 2 maybe", "on or off"},
      {"turn OV-KB12 1 E 1", "no knob"},    {"lever OV-TL6 1 A 300", "0 to 255"},
      {"raw OV-B8 1 0g", "hex bytes"},      {"press OV-B8 7 1", "no unit OV-B8 7"},
      {"resend OV-B8 1", "usage"},          {"resend OV-B8 1 0", "at least one report"},
  };
  for (const auto& b : kBad) {
    const Outcome o = RunStep(b.line);
    EXPECT_FALSE(o.ok) << b.line;
    // Checking the message as well proves that the line was refused for the intended reason and
    // not for some other mistake in it.
    EXPECT_NE(o.error.find(b.errorHas), std::string::npos) << b.line << ": " << o.error;
  }
}

// Levers B to E carry the switches of report bits 3 to 0; A and F have none.
TEST_F(StepsTest, LeverSwitchByLeverLetter) {
  Plug("OV-TL6");
  StartReader("OV-TL6 1");
  // The switches add up from row to row: B sets 0x08, E adds 0x01 to give 0x09, C adds 0x04 to
  // give 0x0D, and B off leaves 0x05. The last row names a switch by its bit number, so 1 adds
  // 0x02 and gives 0x07.
  const struct {
    const char* line;
    uint8_t bits;
  } kSteps[] = {{"lever-switch OV-TL6 1 B on", 0x08}, {"lever-switch OV-TL6 1 e on", 0x09},
                {"lever-switch OV-TL6 1 C on", 0x0D}, {"lever-switch OV-TL6 1 B off", 0x05},
                {"lever-switch OV-TL6 1 1 on", 0x07}};
  for (const auto& s : kSteps) {
    // A row that fails must stop the test, because the bits expected in later rows include its
    // change.
    ASSERT_TRUE(RunStep(s.line).ok) << s.line;
    EXPECT_EQ(last, (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, s.bits})) << s.line;
  }
  for (const char* bad : {"lever-switch OV-TL6 1 A on", "lever-switch OV-TL6 1 f on"}) {
    const Outcome o = RunStep(bad);
    EXPECT_FALSE(o.ok) << bad;
    EXPECT_NE(o.error.find("only levers B to E"), std::string::npos) << bad << ": " << o.error;
  }
}

TEST_F(StepsTest, InputStepFailsWhenTheReaderNeverComes) {
  Plug("OV-B8");
  // An open handle on which nobody calls read is different from no handle at all: here the step
  // must fail, not count the report as lost.
  void* h = api->open(api->ctx, "vbus:/ovb8-1");
  const Outcome o = RunStep("press OV-B8 1 1");
  EXPECT_FALSE(o.ok);
  EXPECT_NE(o.error.find("did not read"), std::string::npos) << o.error;
  api->close(api->ctx, h);
}

TEST_F(StepsTest, ExpectationsHoldOnWhatTheUnitWasSent) {
  Plug("OV-R1");
  Plug("OV-GTW");
  // The digits travel last one first: 0x3F is the final 0, 0x6D the 5, 0xFF the 8 with its point,
  // and the two 0x06 are the ones.
  ASSERT_TRUE(Send("OV-R1 1", {5, 0x3F, 0x6D, 0xFF, 0x06, 0x06}));
  ASSERT_TRUE(Send("OV-R1 1", {3, 0x00, 0x39, 0x00, 0x3F, 0x09, 0x76, 0x01, 0x06}));
  ASSERT_TRUE(Send("OV-R1 1", {6, 0x0C}));
  ASSERT_TRUE(Send("OV-GTW 1", {2, 0xF3}));
  // The LED byte may be given as plain hex, with 0x, or as eight bits, since F3 is 11110011. OV-R1
  // was sent three reports in all, just one of them with id 5.
  for (const char* line : {
           "expect display OV-R1 1 numeric \"118.50\"",
           "expect display OV-R1.1 2 118.50",
           "expect display OV-R1 1 alpha \"com1\"",
           "expect brightness OV-R1 1 12",
           "expect leds OV-GTW 1 F3",
           "expect leds OV-GTW 1 0xf3",
           "expect leds OV-GTW 1 11110011",
           "expect report OV-GTW 1 2 02 F3",
           "expect report OV-R1 1 6 060C",
           "expect reports OV-R1 1 all 3",
           "expect reports OV-R1 1 5 1",
           "expect reports OV-GTW 1 3 0",
       }) {
    const Outcome o = RunStep(line);
    EXPECT_TRUE(o.ok) << line << ": " << o.error;
  }
}

TEST_F(StepsTest, AFailedExpectationSaysWhatItSaw) {
  Plug("OV-R1");
  Plug("OV-B8");
  // This differs from the 118.50 report only in its second digit byte, 0x66 for 0x6D, which turns
  // the 5 into a 4.
  ASSERT_TRUE(Send("OV-R1 1", {5, 0x3F, 0x66, 0xFF, 0x06, 0x06}));
  Outcome o = RunStep("expect display OV-R1 1 numeric \"118.50\"");
  EXPECT_FALSE(o.ok);
  EXPECT_NE(o.error.find("expected display numeric of OV-R1 1 \"118.50\", saw \"118.40\""), std::string::npos) << o.error;
  o = RunStep("expect leds OV-B8 1 01");
  EXPECT_NE(o.error.find("saw nothing"), std::string::npos) << o.error;
  o = RunStep("expect display OV-B8 1 1 x");
  EXPECT_NE(o.error.find("no display"), std::string::npos) << o.error;
}

TEST_F(StepsTest, ExpectationsWaitForALateWriter) {
  Plug("OV-B8");
  std::thread writer([this] {
    // The delay lets the step start looking before the report exists, so it passes only if the
    // step waits. The byte 0x81 is 10000001 in bits.
    std::this_thread::sleep_for(100ms);
    Send("OV-B8 1", {2, 0x81});
  });
  const Outcome o = RunStep("expect leds OV-B8 1 10000001");
  // The writer is joined before the check, so the thread cannot outlive the fixture whose api it
  // uses.
  writer.join();
  EXPECT_TRUE(o.ok) << o.error;
}

TEST_F(StepsTest, FaultSteps) {
  Plug("OV-B8");
  const struct {
    const char* line;
    bool ok;
  } kSteps[] = {
      {"fault OV-B8 1 send-fail", true},   {"fault OV-B8 1 send-fail 2", true}, {"fault OV-B8 1 read-fail", true},
      {"fault OV-B8 1 stall 5", true},     {"fault OV-B8 1 vanish-on-write", true}, {"fault OV-B8 1 clear", true},
      {"fault OV-B8 1 stall", false},      {"fault OV-B8 1 explode", false},    {"fault OV-B8 1 send-fail -1", false},
      {"fault OV-B8 1", false},
  };
  for (const auto& s : kSteps) EXPECT_EQ(RunStep(s.line).ok, s.ok) << s.line;
  ASSERT_TRUE(RunStep("fault OV-B8 1 send-fail 1").ok);
  // A count of 1 spoils a single send: this one fails and the same send right after it goes
  // through.
  EXPECT_FALSE(Send("OV-B8 1", {2, 1}));
  EXPECT_TRUE(Send("OV-B8 1", {2, 1}));
  ASSERT_TRUE(RunStep("fault OV-B8 1 vanish-on-write").ok);
  // The write that makes the unit vanish fails itself, and the unit stays unplugged until a plug
  // step brings it back.
  EXPECT_FALSE(Send("OV-B8 1", {2, 1}));
  EXPECT_TRUE(RunStep("expect unplugged OV-B8 1").ok);
  EXPECT_TRUE(RunStep("plug OV-B8 1").ok);
  EXPECT_TRUE(RunStep("expect plugged OV-B8 1").ok);
  ASSERT_TRUE(RunStep("feature OV-B8 1 03 05").ok);
}

}  // namespace
}  // namespace xpsim
