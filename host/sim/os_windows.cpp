/*
 * Implements the host's operating system layer on the Win32 API: plugin libraries, temporary
 * folders, process and thread queries. The first OpenLibrary call also loads the companion DLLs,
 * ahead of the plugin itself. MakeTemporaryFolder builds on TemporaryBase; the remaining functions
 * are independent of each other and keep no state.
 */
#include <windows.h>

#include <tlhelp32.h>

#include <filesystem>
#include <random>
#include <stdexcept>

#include "os.h"

namespace xpsim::detail {

const char* const kPluginPlatformFolder = "win_x64";
const char* const kDirectorySeparator = "\\";

namespace {

// The simulated XPWidgets_64.dll and opengl32.dll, from this DLL's own folder, before any
// plugin: the loader then binds the plugin's imports of those names to them (under Wine,
// opengl32 only with WINEDLLOVERRIDES=opengl32=n,b; the system's would be the builtin).
void LoadCompanions() {
  // The static runs this once per process, so later plugin loads skip it whatever the outcome.
  static const bool loaded = [] {
    HMODULE self = nullptr;
    // The function's own address identifies the DLL it lives in, not the executable. The reference
    // count is left alone, so nothing has to be released.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&LoadCompanions), &self);
    wchar_t file[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameW(self, file, MAX_PATH);
    // A result equal to the buffer size means the path was cut off.
    if (n == 0 || n == MAX_PATH) return false;
    const std::filesystem::path folder = std::filesystem::path(file).parent_path();
    for (const wchar_t* dll : {L"XPWidgets_64.dll", L"opengl32.dll"})
      LoadLibraryW((folder / dll).c_str());
    return true;
  }();
  (void)loaded;
}

}  // namespace

void* OpenLibrary(const std::string& path, std::string& why) {
  LoadCompanions();
  // As X-Plane loads plugins: the plugin's own folder is searched for its DLLs.
  HMODULE library = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!library) {
    // Read first, before another call can replace the error code.
    const DWORD code = GetLastError();
    char text[512] = {};
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, text, sizeof text, nullptr);
    std::string message(text, n);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
    why = path + ": error " + std::to_string(code) + (message.empty() ? "" : " (" + message + ")");
  }
  return library;
}

void* LibrarySymbol(void* library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void CloseLibrary(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

std::string TemporaryBase() {
  std::error_code ec;
  // The loop below stops at three characters, so a drive root such as "C:\" keeps its separator.
  std::string base = std::filesystem::temp_directory_path(ec).string();
  if (ec) throw std::runtime_error("cannot create a temporary X-Plane root: no temporary folder");
  while (base.size() > 3 && (base.back() == '\\' || base.back() == '/')) base.pop_back();
  return base;
}

std::string MakeTemporaryFolder(const std::string& prefix) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path base = TemporaryBase();
  std::random_device seed;
  std::mt19937 pick(seed());
  const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = prefix + std::to_string(GetCurrentProcessId()) + "-";
    // sizeof counts the terminating null, hence the minus 1: 36 letters and digits.
    for (int i = 0; i < 6; ++i) name += letters[pick() % (sizeof letters - 1)];
    const fs::path folder = base / name;
    // Gives false when the folder already exists, so another name is tried.
    if (fs::create_directory(folder, ec)) return folder.string();
  }
  throw std::runtime_error("cannot create a temporary X-Plane root");
}

bool ProcessEnded(long long id) {
  // A larger id would be truncated by the cast and name some other process.
  if (id <= 0 || id > 0xFFFFFFFFLL) return false;
  const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(id));
  if (process == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;  // no such id
  DWORD code = 0;
  // A process object outlives its process while handles to it are open, so opening it proves
  // nothing yet.
  const bool ended = GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
  CloseHandle(process);
  return ended;
}

int CountThreads() {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  const DWORD self = GetCurrentProcessId();
  THREADENTRY32 entry{};
  // Thread32First fails unless the size is set.
  entry.dwSize = sizeof entry;
  int n = 0;
  // The snapshot covers the whole system, so threads are filtered by owner.
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    if (entry.th32OwnerProcessID == self) ++n;
  CloseHandle(snapshot);
  return n;
}

int CountDescriptors() {
  DWORD handles = 0;
  return GetProcessHandleCount(GetCurrentProcess(), &handles) ? static_cast<int>(handles) : -1;
}

}  // namespace xpsim::detail
