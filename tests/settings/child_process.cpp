/*
 * Starts the running test program a second time, with a flag, a work name and arguments, and
 * collects how it ended. Registered works wait in one map; main looks for the flag before Google
 * Test sees the command line and hands the arguments to the work found there. The child is held in
 * handle_ from a successful start until Wait, which clears it; Kill leaves it set, so a Wait has
 * to follow, as in the destructor.
 */
#include "child_process.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

#include <gtest/gtest.h>

namespace xpov::testing {
namespace {

constexpr const char* kChildFlag = "--child-work";

// A local static is built at its first use, so works registered while other files' globals are
// initialised find a finished map.
std::map<std::string, ChildWork>& Works() {
  static std::map<std::string, ChildWork> works;
  return works;
}

#if defined(_WIN32)
// What a kill sets as the exit code, outside and inside.
constexpr UINT kKilledCode = 0xDEAD;

std::wstring Wide(const std::string& utf8) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
  std::wstring out(static_cast<size_t>(n > 0 ? n : 1), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, out.data(), n);
  // The count includes the terminating null, which is dropped here; a failed conversion gives an
  // empty string.
  out.resize(out.size() - 1);
  return out;
}

// One argument as the C runtime splits command lines again: quoted, backslashes doubled
// before a quote (a folder path ends in one).
std::wstring Quoted(const std::wstring& arg) {
  std::wstring out = L"\"";
  size_t slashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    // Backslashes are held back until the next character is known. One before a quote becomes 1 *
    // 2 + 1 = 3, one before a letter stays one.
    out.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
    slashes = 0;
    out += c;
  }
  // Doubled, so that a trailing backslash does not escape the closing quote.
  out.append(slashes * 2, L'\\');
  return out + L"\"";
}
#endif

}  // namespace

bool RegisterChildWork(const char* name, ChildWork work) {
  Works()[name] = work;
  return true;
}

ChildProcess::ChildProcess(const std::string& work, const std::vector<std::string>& args) {
  std::vector<std::string> all = {kChildFlag, work};
  all.insert(all.end(), args.begin(), args.end());
#if defined(_WIN32)
  wchar_t self[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  // A full buffer means a cut-off path; handle_ then stays kNone and started() is false.
  if (n == 0 || n == MAX_PATH) return;
  std::wstring line = Quoted(self);
  for (const std::string& a : all) line += L" " + Quoted(Wide(a));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(self, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
    return;
  CloseHandle(info.hThread);
  handle_ = reinterpret_cast<intptr_t>(info.hProcess);
#else
  std::vector<char*> argv = {const_cast<char*>("/proc/self/exe")};
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) == 0) handle_ = pid;
#endif
}

ChildProcess::~ChildProcess() {
  if (!started()) return;
  Kill();
  End end;
  Wait(&end);
}

void ChildProcess::Kill() {
  if (!started()) return;
#if defined(_WIN32)
  TerminateProcess(reinterpret_cast<HANDLE>(handle_), kKilledCode);
#else
  kill(static_cast<pid_t>(handle_), SIGKILL);
#endif
}

bool ChildProcess::Wait(End* end) {
  if (!started()) return false;
#if defined(_WIN32)
  const HANDLE process = reinterpret_cast<HANDLE>(handle_);
  DWORD code = 0;
  const bool ok = WaitForSingleObject(process, INFINITE) == WAIT_OBJECT_0 &&
                  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  handle_ = kNone;
  if (!ok) return false;
  end->killed = code == kKilledCode;
  end->status = end->killed ? -1 : static_cast<int>(code);
#else
  int status = 0;
  pid_t got;
  // A signal to the parent can interrupt the wait, which is then repeated.
  while ((got = waitpid(static_cast<pid_t>(handle_), &status, 0)) < 0 && errno == EINTR) {
  }
  handle_ = kNone;
  if (got < 0) return false;
  // Death by another signal leaves killed false and status -1.
  end->killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  end->status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
  return true;
}

void KillThisProcess() {
#if defined(_WIN32)
  TerminateProcess(GetCurrentProcess(), kKilledCode);
#else
  raise(SIGKILL);
#endif
  // Keeps the promise of [[noreturn]] should the kill call return.
  std::abort();
}

}  // namespace xpov::testing

// As a child, the work it is named for; else the tests.
int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], xpov::testing::kChildFlag) == 0) {
    const auto found = xpov::testing::Works().find(argv[2]);
    if (found == xpov::testing::Works().end()) return 2;
    return found->second(std::vector<std::string>(argv + 3, argv + argc));
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
