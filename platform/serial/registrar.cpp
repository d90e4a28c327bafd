// Linked into every program that links platform_serial (an object of the
// target's interface), so the ports exist before main runs.
#include "serial/serial.h"

namespace {
const bool g_registered = (platform::serial::RegisterPorts(), true);
}
