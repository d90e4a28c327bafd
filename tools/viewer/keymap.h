// What the viewer makes of desktop input: mouse buttons and motion become
// touches at screen points, keys become the remote's keys.
#pragma once

#include <SDL2/SDL.h>

#include <optional>
#include <vector>

#include "user/input.h"

namespace viewer {

struct KeyBinding {
  SDL_Keycode key;
  int code;           // the remote key code
  const char* label;  // for --help
};
const std::vector<KeyBinding>& KeyMap();

struct Touch {
  platform::user::TouchKind kind;
  int x, y;  // screen coordinates
};

// Translates one event; `scale` is window pixels per screen pixel. The left
// button is the finger: moves count only while it is down (`*down` tracks it).
std::optional<Touch> TouchFromEvent(const SDL_Event& e, float scale, bool* down);
// The remote key code of a key press; repeats and releases give nothing.
std::optional<int> RemoteKeyFromEvent(const SDL_Event& e);

}  // namespace viewer
