// Who keeps a DIB section's address hears when its memory goes.
#pragma once

#include <cstddef>

namespace platform::gdi {

// Called with a DIB section's memory as the last reference to it goes, before
// it is freed, so whoever keeps its address can forget it. One watcher.
using DibFreedWatcher = void (*)(const void* bits, size_t bytes);
void SetDibFreedWatcher(DibFreedWatcher watcher);

}  // namespace platform::gdi
