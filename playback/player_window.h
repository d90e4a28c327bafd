// The players' windows: hidden children of the frame that the graphs render for.
#pragma once

#include "kernel/types.h"
#include "user/windows.h"

inline HWND CreatePlayerWindow(HWND parent, UINT id, LPCWSTR name) {
  return CreateWindowExW(0, u"static", name, WS_CHILD, 0, 0, 800, 480, parent,
                         reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), nullptr, nullptr);
}
