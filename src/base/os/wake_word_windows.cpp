// Windows: WaitOnAddress has no channels, so a ring wakes every sleeper on the word.
#include <windows.h>

#include "base/os/wake_word.h"

namespace xpov::os {

void WakeWord::Sleep(std::atomic<uint32_t>& word, uint32_t seen, uint32_t, int timeoutMs) {
  ::WaitOnAddress(reinterpret_cast<volatile VOID*>(&word), &seen, sizeof seen,
                  timeoutMs >= 0 ? static_cast<DWORD>(timeoutMs) : INFINITE);
}

void WakeWord::Wake(std::atomic<uint32_t>& word, uint32_t) {
  ::WakeByAddressAll(reinterpret_cast<PVOID>(&word));
}

}  // namespace xpov::os
