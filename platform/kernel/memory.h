// Host memory helpers.
#pragma once

#include <cstddef>

namespace platform {

// Makes the whole pages of [p, p + bytes) present and writable in one system
// call, where the kernel can (a no-op elsewhere): a large fresh buffer then
// costs one call rather than a fault a page, which on a virtual machine is far
// dearer than writing the page. Call it before taking a lock others wait on.
void PrefaultForWrite(void* p, size_t bytes);

}  // namespace platform
