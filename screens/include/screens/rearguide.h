// The guide-line overlay: a plain window, not a screen window.
#pragma once

#include "kernel/types.h"

class RearguideView {
 public:
  // The plain visible window "Rearguide", child id 1024 of the parent.
  void Init(HWND parent);
};

extern HWND g_RearguideWnd;
extern RearguideView g_RearguideView;
