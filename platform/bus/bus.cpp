#include "bus/bus.h"

#include "kernel/errors.h"

namespace platform::bus {

bool Join() { return false; }
bool Joined() { return false; }
void Leave() {}
DWORD SelfPid() { return 0; }
uint32_t SelfSlot() { return 0; }
std::vector<DWORD> LiveProcesses() { return {}; }
DWORD PidOfSlot(uint32_t) { return 0; }
std::vector<TopWindow> TopWindows() { return {}; }
HWND ForegroundWindow() { return nullptr; }
void SetRequestHandler(uint32_t, RequestHandler) {}
bool Request(DWORD, uint32_t, std::span<const uint8_t>, std::vector<uint8_t>*, DWORD) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return false;
}
bool Notify(DWORD, uint32_t, std::span<const uint8_t>) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return false;
}

}  // namespace platform::bus
