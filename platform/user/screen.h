// What the screen compositor reads: the visible top-level windows' surfaces.
#pragma once

#include <vector>

#include "gdi/surface.h"

namespace platform::user {

// Bottom to top.
std::vector<platform::gdi::ScreenLayer> ScreenLayers();

// The surface of a top-level window of this process; null for any other handle.
platform::gdi::SurfacePtr TopLevelSurface(HWND hwnd);

// Starts this process's window manager, which takes the device bus's window
// traffic when the process has joined it; for tools that make no window.
void StartWindowManager();

}  // namespace platform::user
