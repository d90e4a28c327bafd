/*
 * Turns SDL events into screen touches and remote key codes, with one fixed table behind both the
 * key lookup and the list a caller can print. Nothing about the finger is kept here: the caller's
 * `*down` carries it from one event to the next, so the same flag must be passed on each call.
 */
#include "keymap.h"

#include <algorithm>

#include "gdi/screen.h"

namespace viewer {

const std::vector<KeyBinding>& KeyMap() {
  static const std::vector<KeyBinding> map = {
      {SDLK_LEFT, 37, "Left       volume down"},
      {SDLK_RIGHT, 39, "Right      volume up"},
      {SDLK_UP, 38, "Up         channel down"},
      {SDLK_DOWN, 40, "Down       channel up"},
      {SDLK_BACKSPACE, 41, "Backspace  back"},
      {SDLK_ESCAPE, 41, "Escape     back"},
      {SDLK_RETURN, 114, "Enter      OK"},
      {SDLK_m, 113, "M          mute"},
      {SDLK_PAGEDOWN, 115, "PageDown   brightness down"},
      {SDLK_PAGEUP, 117, "PageUp     brightness up"},
      {SDLK_HOME, 116, "Home       main menu"},
      {SDLK_n, 118, "N          navigation"},
      {SDLK_g, 47, "G          navigation key"},
      {SDLK_t, 119, "T          T-DMB"},
      {SDLK_u, 120, "U          music"},
      {SDLK_v, 121, "V          movie"},
      {SDLK_p, 123, "P          photo"},
      {SDLK_a, 124, "A          layout key A"},
      {SDLK_b, 125, "B          layout key B"},
      {SDLK_COMMA, 126, ",          previous"},
      {SDLK_SPACE, 127, "Space      play/pause"},
      {SDLK_PERIOD, 128, ".          next"},
      {SDLK_LEFTBRACKET, 129, "[          rewind"},
      {SDLK_s, 130, "S          stop"},
      {SDLK_RIGHTBRACKET, 131, "]          forward"},
      {SDLK_r, 132, "R          repeat"},
      {SDLK_h, 134, "H          shuffle"},
  };
  return map;
}

namespace {

// The cast drops the fraction before the limits apply: at scale 2, window x 801 gives 400. A drag
// past the edge sticks to the border, so -3 becomes 0.
int Clamp(float v, int limit) { return std::clamp(static_cast<int>(v), 0, limit - 1); }

}  // namespace

std::optional<Touch> TouchFromEvent(const SDL_Event& e, float scale, bool* down) {
  using platform::user::TouchKind;
  if (scale <= 0) scale = 1;
  auto at = [scale](int x, int y, TouchKind kind) {
    return Touch{kind, Clamp(x / scale, platform::gdi::kScreenWidth), Clamp(y / scale, platform::gdi::kScreenHeight)};
  };
  switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
      // A second press before the release is dropped, so Down and Up strictly alternate.
      if (e.button.button != SDL_BUTTON_LEFT || *down) return std::nullopt;
      *down = true;
      return at(e.button.x, e.button.y, TouchKind::Down);
    case SDL_MOUSEMOTION:
      if (!*down) return std::nullopt;
      return at(e.motion.x, e.motion.y, TouchKind::Move);
    case SDL_MOUSEBUTTONUP:
      // A release whose press was not reported gives no touch, and `*down` stays false.
      if (e.button.button != SDL_BUTTON_LEFT || !*down) return std::nullopt;
      *down = false;
      return at(e.button.x, e.button.y, TouchKind::Up);
    default:
      return std::nullopt;
  }
}

std::optional<int> RemoteKeyFromEvent(const SDL_Event& e) {
  if (e.type != SDL_KEYDOWN || e.key.repeat) return std::nullopt;
  // The search compares the key symbol only, ignoring modifiers, and several keys may share a
  // code: Backspace and Escape both give 41.
  for (const KeyBinding& b : KeyMap())
    if (b.key == e.key.keysym.sym) return b.code;
  return std::nullopt;
}

}  // namespace viewer
