// The unit's power supply: `power on` starts the board's start-up program and
// stays while the unit runs (through the board's resets); a signal, or `power
// off` from elsewhere, powers it off as the car's ignition would.
#pragma once

#include <string>
#include <vector>

namespace devicectl {

using Args = std::vector<std::string>;

int PowerShow(const Args& a);
int PowerOn(const Args& a);
int PowerOff(const Args& a);

// The standard output and error of the run that powers the root, opened for a
// program started beside the unit (so its lines go where the unit's go);
// false when no run powers the root or its output cannot be opened.
bool OpenRunOutput(int* out, int* err);

}  // namespace devicectl
