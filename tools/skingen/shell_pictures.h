// The shell's screen pictures of the default skin, each at the size of the element or area that
// shows it: buttons with a symbol or a caption that says what they do, the value strips of the
// option screens, the screen backgrounds of the players, the photo viewer and their popups.
#pragma once

#include <cstdint>
#include <string>

#include "afxwin.h"

namespace skingen {

// The size of a picture of that path (lower case, below the images folder); false for others.
bool ShellPictureSize(const std::string& lowerPath, int* w, int* h);
// Paints it into top-down 32-bit pixels of that size through a DC on them; false for others.
bool PaintShellPicture(HDC dc, uint32_t* bits, int w, int h, const std::string& lowerPath);

}  // namespace skingen
