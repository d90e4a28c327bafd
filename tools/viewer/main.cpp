// viewer: shows the device root's screen live in a desktop window; the mouse
// is the finger and the keyboard the remote.
#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "display/display.h"
#include "gdi/screen.h"
#include "kernel/devroot.h"
#include "keymap.h"
#include "windows.h"

namespace {

// Screens a second; the programs draw at their own pace.
constexpr Uint32 kFrameMs = 40;

int Help() {
  std::fprintf(stdout,
               "usage: viewer [--root DIR] [--scale N]\n"
               "Shows the screen of the device root live (the root defaults to OMNIDECK_ROOT).\n"
               "Left mouse button: touch (press, move, release). Close the window or Ctrl+Q to quit.\n"
               "Keys (sent to the shell as remote keys):\n");
  for (const viewer::KeyBinding& b : viewer::KeyMap()) std::fprintf(stdout, "  %-40s code %d\n", b.label, b.code);
  return 0;
}

bool HaveDisplay() {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (driver && *driver) return true;  // the caller chose one (offscreen, dummy, x11...)
  for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY"})
    if (const char* s = std::getenv(v); s && *s) return true;
  return false;
}

void SendRemoteKey(int code) {
  HWND frame = FindWindowW(nullptr, u"TrkProcMgr");
  if (!frame) {
    std::fprintf(stderr, "viewer: no shell window (\"TrkProcMgr\") takes remote keys\n");
    return;
  }
  // The key driver's 8-bit code, sign-extended into the 32-bit wParam.
  WPARAM wp = static_cast<WPARAM>(static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(code))));
  PostMessageW(frame, RegisterWindowMessageW(u"WM_REMOKEYEVENT"), wp, 0);
}

// The libraries SDL loaded for the display (X11's, D-Bus's, the renderer's) stay loaded to the
// end: SDL_Quit unloads them with what they still hold, which a leak check at exit would then
// take for the viewer's own.
void KeepLoadedLibraries() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        if (info->dlpi_name && *info->dlpi_name) dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
      },
      nullptr);
}

struct Sdl {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  ~Sdl() {
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    KeepLoadedLibraries();
    SDL_Quit();
  }
};

}  // namespace

// SDL_Init tries the session's and the system's D-Bus; where there is none to reach, libdbus keeps
// a parsed address that no call frees (not even dbus_shutdown). That allocation of the library's
// is not the viewer's leak. Read only by a leak-checking build.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

int main(int argc, char** argv) {
  platform::TakeRootArgument(argc, argv);
  int scale = 1;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") return Help();
    if (a == "--scale") {
      std::string v = i + 1 < argc ? argv[++i] : "";
      scale = v.size() == 1 ? v[0] - '0' : 0;
      if (scale < 1 || scale > 4) {
        std::fprintf(stderr, "viewer: --scale takes 1 to 4\n");
        return 2;
      }
      continue;
    }
    std::fprintf(stderr, "viewer: unknown argument \"%s\" (see --help)\n", a.c_str());
    return 2;
  }
  if (std::string why = platform::DeviceRootProblem(); !why.empty()) {
    std::fprintf(stderr, "viewer: the device root cannot be used: %s\n", why.c_str());
    return 1;
  }
  if (!HaveDisplay()) {
    std::fprintf(stderr, "viewer: no display (DISPLAY and WAYLAND_DISPLAY are not set); nothing to show on\n");
    return 1;
  }
  Sdl sdl;
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "viewer: no display: %s\n", SDL_GetError());
    return 1;
  }
  // Where the display named cannot be opened, SDL falls back to drawing offscreen, which would
  // leave a viewer that runs and shows nothing.
  if (const char* driver = SDL_GetCurrentVideoDriver(); !std::getenv("SDL_VIDEODRIVER") && driver &&
                                                        (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy"))) {
    const char* named = std::getenv("DISPLAY");
    if (!named || !*named) named = std::getenv("WAYLAND_DISPLAY");
    std::fprintf(stderr, "viewer: cannot open the display %s; nothing to show on\n", named ? named : "");
    return 1;
  }
  const int w = platform::gdi::kScreenWidth, h = platform::gdi::kScreenHeight;
  sdl.window = SDL_CreateWindow("Head unit", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w * scale, h * scale, 0);
  if (sdl.window) sdl.renderer = SDL_CreateRenderer(sdl.window, -1, 0);
  if (sdl.renderer)
    sdl.texture = SDL_CreateTexture(sdl.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, w, h);
  if (!sdl.texture) {
    std::fprintf(stderr, "viewer: cannot open a window: %s\n", SDL_GetError());
    return 1;
  }
  if (!platform::display::Join())
    std::fprintf(stderr, "viewer: cannot join the device bus of %s; only this process's screen shows\n",
                 platform::DeviceRoot().c_str());
  bool down = false;
  // The screen as `devicectl shot` writes it, shown at once and again whenever it changes or the
  // window needs its picture back (shown, exposed, resized).
  std::vector<uint32_t> shown;
  bool redraw = true;
  for (bool running = true; running;) {
    Uint32 start = SDL_GetTicks();
    platform::gdi::SurfacePtr screen = platform::display::ComposeSharedScreen();
    if (screen->pixels != shown) {
      shown = screen->pixels;
      SDL_UpdateTexture(sdl.texture, nullptr, shown.data(), w * 4);
      redraw = true;
    }
    if (redraw) {
      SDL_RenderClear(sdl.renderer);
      SDL_RenderCopy(sdl.renderer, sdl.texture, nullptr, nullptr);
      SDL_RenderPresent(sdl.renderer);
      redraw = false;
    }
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      if (e.type == SDL_QUIT || (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_q && (e.key.keysym.mod & KMOD_CTRL))) {
        running = false;
        break;
      }
      if (e.type == SDL_WINDOWEVENT && e.window.event != SDL_WINDOWEVENT_MOVED) redraw = true;
      if (auto t = viewer::TouchFromEvent(e, float(scale), &down)) platform::user::InjectTouch(t->kind, t->x, t->y);
      if (auto code = viewer::RemoteKeyFromEvent(e)) SendRemoteKey(*code);
    }
    Uint32 spent = SDL_GetTicks() - start;
    if (running && spent < kFrameMs) SDL_Delay(kFrameMs - spent);
  }
  // A finger still down when the window closes is lifted, so no window keeps it.
  if (down) platform::user::InjectTouch(platform::user::TouchKind::Up, 0, 0);
  return 0;
}
