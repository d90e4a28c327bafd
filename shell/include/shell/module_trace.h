// A sink that sees the calls the scenario steps make into modules whose own
// work is still to come (their operations are minimal until then), so that a
// run can be read back in order; null for none.
#pragma once

namespace omnideck {
using ModuleTrace = void (*)(const char* call, long a, long b);
void SetModuleTrace(ModuleTrace trace);
void TraceModuleCall(const char* call, long a = 0, long b = 0);
}  // namespace omnideck
