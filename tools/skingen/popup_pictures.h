// The popup text pictures and the guide-line pictures of the default skin.
#pragma once

#include <string>

#include "afxwin.h"

// The size the screens fix for a picture of that path (lower case, below the
// images folder); false for any other.
bool PopupPictureSize(const std::string& lowerPath, int* w, int* h);
// Paints such a picture on a 32-bit DC of that size; false for any other.
bool PaintPopupPicture(HDC dc, int w, int h, const std::string& lowerPath);
