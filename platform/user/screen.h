// What the screen compositor reads: the visible top-level windows' surfaces.
#pragma once

#include <vector>

#include "gdi/surface.h"

namespace platform::user {

// Bottom to top.
std::vector<platform::gdi::ScreenLayer> ScreenLayers();

// The surface of a top-level window of this process; null for any other handle.
platform::gdi::SurfacePtr TopLevelSurface(HWND hwnd);

}  // namespace platform::user
