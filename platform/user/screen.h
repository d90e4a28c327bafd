// What the screen compositor reads: the visible top-level windows' surfaces.
#pragma once

#include <vector>

#include "gdi/surface.h"

namespace platform::user {

// Bottom to top.
std::vector<platform::gdi::ScreenLayer> ScreenLayers();

}  // namespace platform::user
