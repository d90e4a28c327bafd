// Top-level surfaces by handle, for the screen shared by the processes of a root.
#include "user/screen.h"
#include "user_private.h"

namespace platform::user {

gdi::SurfacePtr TopLevelSurface(HWND hwnd) {
  auto lock = Lock();
  Window* w = Find(hwnd);
  if (!w || w->parent) return nullptr;
  return w->surface;
}

}  // namespace platform::user
