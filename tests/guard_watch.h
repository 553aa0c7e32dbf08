// A test that drives frames or callbacks checks that no guard caught an exception.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "base/guard.h"
#include "xpsim/sim.h"

namespace xpov::testing {

// Fails the test when a guard swallowed an exception after it was made: a frame, callback
// or unit that failed and was skipped would otherwise pass unseen.
class GuardWatch {
 public:
  void Check() const {
    EXPECT_EQ(FailureCount(), before_) << "a guard caught an exception: " << xpsim::LogText();
  }

 private:
  unsigned before_ = FailureCount();
};

// The same for the real XPOV.xpl loaded in the simulator, whose count is its own: fails the
// test for each line in which its guards said they caught an exception (taken, so the
// next test starts clean).
inline void ExpectNoGuardFailureLogged() {
  for (const std::string& line : xpsim::TakeGuardFailures(""))
    ADD_FAILURE() << "the plugin caught an exception and skipped a step: " << line;
}

}  // namespace xpov::testing
