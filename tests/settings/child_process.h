// The test program run again as a child process of a test, to be killed at any point or to
// write beside it: the same code, the same simulated X-Plane, a process of its own. Its
// main runs the work registered under the name it is given instead of the tests.
#pragma once

#include <string>
#include <vector>

namespace xpov::testing {

// A child's work: its exit status from its arguments.
using ChildWork = int (*)(const std::vector<std::string>& args);
// At namespace scope: `const bool registered = RegisterChildWork("name", Work);`.
bool RegisterChildWork(const char* name, ChildWork work);

class ChildProcess {
 public:
  // Starts the program with the work name and its arguments; started() tells.
  ChildProcess(const std::string& work, const std::vector<std::string>& args);
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();  // kills and waits for a child still running

  bool started() const { return handle_ != kNone; }
  // As an outside kill would: at once, whatever it is doing.
  void Kill();
  struct End {
    bool killed = false;  // by Kill or KillThisProcess
    int status = -1;      // the exit status otherwise
  };
  // Waits for the end; false when there is no child.
  bool Wait(End* end);

 private:
  static constexpr long long kNone = -1;
  long long handle_ = kNone;  // pid or process handle
};

// Ends this process at once as a kill from outside would: no destructors, no flushes,
// nothing of the runtime's exit (on Windows, not even the DLLs' detach).
[[noreturn]] void KillThisProcess();

}  // namespace xpov::testing
