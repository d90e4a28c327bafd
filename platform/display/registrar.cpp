// Linked into every program that links platform_display (an object of the
// target's interface), so each program serves its share of the screen.
#include "display/display.h"

namespace {
const bool g_served = (platform::display::Serve(), true);
}
