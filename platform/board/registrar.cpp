// Linked into every program that links platform_board (an object of the
// target's interface), so the drivers and libraries exist before main runs.
#include "board/board.h"

namespace {
const bool g_registered = (platform::board::RegisterBoard(), true);
}
