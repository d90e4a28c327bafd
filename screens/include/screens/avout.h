// The AV-out settings popup: what the shell core calls of it.
#pragma once

#include "kernel/library.h"  // LoadLibrary is the platform's macro, here as everywhere
#include "kernel/types.h"

class AVOutController {
 public:
  // Loads the display-control library "\ResidentFlash\SYSTEM\Tallow.dll".
  BOOL LoadLibrary();
  // Releases it; nothing when it is not loaded.
  void UnloadLibrary();
  BOOL IsLibraryLoaded() const { return m_hTallow != nullptr; }

  HMODULE m_hTallow = nullptr;
};

extern AVOutController g_AVOutController;
