// The T-DMB screen's pictures of the default skin: their sizes and faces.
#pragma once

#include <string>

#include "afxwin.h"

namespace skingen {
// The size of a T-DMB screen picture (folder and name in lower case); false for other pictures.
bool DmbPictureSize(const std::string& folder, const std::string& name, int* w, int* h);
// Paints it on a w x h surface; false for other pictures.
bool PaintDmbPicture(HDC dc, int w, int h, const std::string& folder, const std::string& name);
}  // namespace skingen
