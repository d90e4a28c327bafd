// The AV-in and guide-line screen: what the shell core reads of it.
#pragma once

#include "kernel/types.h"

class AvinController {
 public:
  UINT GetState() const { return m_nState; }
  UINT GetSubState() const { return m_nSubState; }

  UINT m_nState = 0;     // 4 while the AV-in screen (mode 64) is active, 0 idle
  UINT m_nSubState = 0;  // 0 camera view, 1 guide-line adjustment
};

extern AvinController g_AvinController;
