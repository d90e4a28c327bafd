// What the T-DMB screen's source files share among themselves: the main
// frame's timers and messages, and the module variables of the screen.
#pragma once

#include "kernel/types.h"
#include "tdmb/dmb.h"

namespace dmbscreen {

// The main frame: the framework's main window, else the shell's frame.
HWND Frame();
void ArmTimer(UINT_PTR id, UINT ms);
void Kill(UINT_PTR id);
// Posts a scenario to the frame.
void Scenario(UINT id, int parameter);
// The list control's page of six that holds the index.
void TurnListTo(int index);
// 1 when the shell's current mode is the T-DMB screen.
bool InMode4();
// The record of the current kind: its DMB or DAB index.
int RecordIndexOfKind();
void StoreIndexOfKind(int index);

}  // namespace dmbscreen
