// A sink that sees the calls the scenario steps make into other modules (the
// photo viewer, the camera preview, and the minimal operations of modules
// whose own work is still to come), so that a run can be read back in order;
// null for none.
#pragma once

namespace omnideck {
using ModuleTrace = void (*)(const char* call, long a, long b);
void SetModuleTrace(ModuleTrace trace);
void TraceModuleCall(const char* call, long a = 0, long b = 0);
}  // namespace omnideck
