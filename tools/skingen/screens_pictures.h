// The main menu's clock hands and the settings screen's pictures, drawn to the
// sizes and places those screens use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace skingen {

// Paths below the images folder that no table record names: the clock hands.
std::vector<std::string> ScreensExtraPictures();
// The size of a picture this file draws (folder and name in lower case); false for the others.
bool ScreensPictureSize(const std::string& folder, const std::string& name, int* w, int* h);
// Draws it into top-down 32-bit pixels of that size, through a DC on them for
// shapes and text; false when the common drawing serves at that size.
bool PaintScreensPicture(void* dc, uint32_t* bits, int w, int h, const std::string& folder, const std::string& name);

}  // namespace skingen
