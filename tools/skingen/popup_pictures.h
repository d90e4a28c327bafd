// The popup text pictures and the guide-line pictures of the default skin.
#pragma once

#include <cstdint>
#include <string>

#include "afxwin.h"

// The size the screens fix for a picture of that path (lower case, below the
// images folder); false for any other.
bool PopupPictureSize(const std::string& lowerPath, int* w, int* h);
// Paints such a picture into top-down 32-bit pixels of that size through a DC on them; false for any other.
bool PaintPopupPicture(HDC dc, uint32_t* bits, int w, int h, const std::string& lowerPath);
