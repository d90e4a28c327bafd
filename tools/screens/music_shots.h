// The music screen's part of the screenshots: the real music window, playing.
#pragma once

#include <filesystem>
#include <functional>

#include "framework/window.h"

namespace screens {

class MusicScreen {
 public:
  // Builds the music window on `main` (the default skin's images already loaded) and plays the first of three songs for 3 s; the
  // song is then held paused so that the screen stays as it is while others are drawn.
  bool Start(HWND main, const std::filesystem::path& out);
  CUL2DWindow& Window();
  // music-full.png, music-half.png (the frame at the right half) and music-busy.png.
  bool ShootLayouts(const std::function<bool(const std::filesystem::path&)>& shoot);
  void Stop();

 private:
  std::filesystem::path m_out;
};

}  // namespace screens
